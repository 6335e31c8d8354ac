#pragma once
// Reading a ZIP archive of ours (libzip), with its password: the entries'
// list, and one entry at a time read as a stream, so an entry of any size
// passes through a small buffer. Traditional PKWARE and AES encryption are
// both read; the password is the text the task stores (UTF-8), given to each
// entry in the bytes its scheme was keyed with: UTF-8 for AES, Windows-1252
// for the traditional scheme.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct zip;
struct zip_file;

namespace velmarith {

struct TEntradaZip {
  uint64_t Indice = 0;
  std::string Nome;  // as stored, "/" separated; a folder ends with "/"
  uint64_t Tamanho = 0;
  std::time_t Modificado = 0;
  unsigned Modo = 0;  // Unix permission and type bits when recorded, else 0
  bool Diretorio() const { return !Nome.empty() && Nome.back() == '/'; }
  bool Link() const;
};

class TLeitorZip {
 public:
  // Raises when the file is not a readable ZIP archive.
  TLeitorZip(const std::string& AArquivo, const std::string& ASenha);
  ~TLeitorZip();
  TLeitorZip(const TLeitorZip&) = delete;
  TLeitorZip& operator=(const TLeitorZip&) = delete;

  const std::vector<TEntradaZip>& Entradas() const { return FEntradas; }

  // One entry open for reading; a wrong or missing password raises here.
  class TLeitura {
   public:
    ~TLeitura();
    TLeitura(TLeitura&& AOutra) noexcept
        : FArquivo(AOutra.FArquivo), FNome(std::move(AOutra.FNome)) {
      AOutra.FArquivo = nullptr;
    }
    TLeitura(const TLeitura&) = delete;
    TLeitura& operator=(const TLeitura&) = delete;
    TLeitura& operator=(TLeitura&&) = delete;
    // Bytes read into ABuffer, 0 at the end; raises on a damaged entry (its
    // checksum is checked at the end).
    size_t Ler(char* ABuffer, size_t ATamanho);

   private:
    friend class TLeitorZip;
    TLeitura(zip_file* AArquivo, std::string ANome) : FArquivo(AArquivo), FNome(std::move(ANome)) {}
    zip_file* FArquivo;
    std::string FNome;
  };
  TLeitura Abrir(const TEntradaZip& AEntrada);

  // True when the file starts as a ZIP archive does.
  static bool EhZip(const std::string& AArquivo);

 private:
  zip* FZip = nullptr;
  std::string FArquivo;
  std::string FSenha;
  std::vector<TEntradaZip> FEntradas;
};

}  // namespace velmarith
