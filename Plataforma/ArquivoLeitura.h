#pragma once
// Platform layer: a file open for reading, front to back or at any position.
// Reads at a position by several threads at once are safe (they share no
// file position). Closed with the object.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmarith::plataforma {

class TArquivoLeitura {
 public:
  // Raises EOSError naming ACaminho when the file cannot be opened.
  explicit TArquivoLeitura(const std::string& ACaminho);
  ~TArquivoLeitura();
  TArquivoLeitura(const TArquivoLeitura&) = delete;
  TArquivoLeitura& operator=(const TArquivoLeitura&) = delete;

  // The file's size when it was opened.
  uint64_t Tamanho() const { return FTamanho; }
  // Reads the next bytes, up to ATamanho; 0 at the end. Raises EOSError
  // naming the file on a read error.
  size_t Ler(char* ABuffer, size_t ATamanho);
  // Reads up to ATamanho bytes at APosicao; fewer only at the end of the
  // file. Raises EOSError naming the file on a read error.
  size_t LerEm(uint64_t APosicao, void* ADestino, size_t ATamanho) const;

 private:
  std::string FCaminho;
  int FDescritor = -1;
  uint64_t FTamanho = 0;
};

}  // namespace velmarith::plataforma
