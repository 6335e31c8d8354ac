#pragma once
// Platform layer: an unnamed scratch file for data that does not fit in
// memory. It has no name on disk, so nothing is left behind even when the
// process dies.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace velmarith {

class TArquivoTransbordo {
 public:
  // Creates the file in ADiretorio; raises EOSError when it cannot.
  explicit TArquivoTransbordo(const std::string& ADiretorio);
  ~TArquivoTransbordo();
  TArquivoTransbordo(const TArquivoTransbordo&) = delete;
  TArquivoTransbordo& operator=(const TArquivoTransbordo&) = delete;

  // Appends the bytes and returns where they start. Thread safe.
  off_t Acrescentar(const char* ADados, size_t ATamanho);
  // Reads bytes written before. Thread safe.
  void Ler(off_t APosicao, char* ADestino, size_t ATamanho) const;

 private:
  int FDescritor = -1;
  off_t FFim = 0;
};

}  // namespace velmarith
