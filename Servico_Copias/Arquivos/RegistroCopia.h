#pragma once
// What a folder copy placed, for its check: per file of the copy (named by
// its path in the copy), the size of the version read from the source and,
// when contents are to be compared, the CRC-32 of the bytes read. The check
// compares the copy with that version, whatever the source became after
// it was read, and need not read the source again. About 24 bytes a file.
// One thread at a time, but for Buscar after Preparar.

#include <cstdint>
#include <string>
#include <vector>

namespace velmarith {

struct TArquivoCopiado {
  uint64_t Tamanho = 0;
  uint32_t Crc = 0;  // only when the record takes contents
};

class TRegistroCopia {
 public:
  // AConteudo: the copy passes the bytes through memory to take their CRC.
  explicit TRegistroCopia(bool AConteudo) : FConteudo(AConteudo) {}
  bool Conteudo() const { return FConteudo; }

  // The file ACopia was placed, a whole copy of a version of ATamanho bytes;
  // a later note of the same path replaces an earlier one.
  void Anotar(const std::string& ACopia, uint64_t ATamanho, uint32_t ACrc);
  // What was noted of ACopia; nullptr when the copy did not place it.
  const TArquivoCopiado* Buscar(const std::string& ACopia) const;
  // Readies the notes for Buscar; after it, until the next Anotar, Buscar
  // may be called from several threads at once.
  void Preparar() const;

  uint64_t Arquivos() const { return FArquivos; }
  uint64_t Bytes() const { return FBytes; }

 private:
  struct TEntrada {
    uint64_t Chave;
    uint64_t Ordem;
    TArquivoCopiado Arquivo;
  };
  bool FConteudo;
  mutable std::vector<TEntrada> FEntradas;
  mutable bool FOrdenado = true;
  uint64_t FArquivos = 0, FBytes = 0;
};

}  // namespace velmarith
