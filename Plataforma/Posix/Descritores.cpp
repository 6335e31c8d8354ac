/*
 * Blocking read and write helpers over raw descriptors that loop until the whole count is moved,
 * retry on EINTR, and throw ErroSistema on any other failure. A negative APosicao means "use and
 * advance the descriptor's own offset" (write/read); zero or more means "at this offset, leaving
 * the descriptor's offset alone" (pwrite/pread). CortarEm moves the offset together with the
 * file's end.
 */
#include "Plataforma/Descritores.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

void GravarTudo(int ADescritor, const void* ADados, size_t ATamanho, int64_t APosicao) {
  const auto* dados = static_cast<const char*>(ADados);
  size_t feito = 0;
  while (feito < ATamanho) {
    // The offset grows with what was already moved: 10 bytes at position 100, with a first pwrite
    // of 4, continue with 6 bytes at 104.
    const ssize_t n = APosicao < 0
                          ? ::write(ADescritor, dados + feito, ATamanho - feito)
                          : ::pwrite(ADescritor, dados + feito, ATamanho - feito,
                                     static_cast<off_t>(APosicao) + static_cast<off_t>(feito));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ErroSistema(errno);
    }
    feito += static_cast<size_t>(n);
  }
}

size_t LerTudo(int ADescritor, void* ADestino, size_t ATamanho, int64_t APosicao) {
  auto* destino = static_cast<char*>(ADestino);
  size_t feito = 0;
  while (feito < ATamanho) {
    const ssize_t n = APosicao < 0
                          ? ::read(ADescritor, destino + feito, ATamanho - feito)
                          : ::pread(ADescritor, destino + feito, ATamanho - feito,
                                    static_cast<off_t>(APosicao) + static_cast<off_t>(feito));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ErroSistema(errno);
    }
    // End of file ends the loop early, so the returned count can be below ATamanho; callers must
    // compare it.
    if (n == 0) break;
    feito += static_cast<size_t>(n);
  }
  return feito;
}

int CriarArquivoUnico(std::string& AModelo) {
  // mkostemp rewrites the trailing XXXXXX of AModelo in place, so the caller learns the chosen
  // name; O_CLOEXEC keeps the file out of spawned programs.
  const int fd = ::mkostemp(AModelo.data(), O_CLOEXEC);
  if (fd < 0) throw ErroSistema(errno, AModelo);
  return fd;
}

void FecharDescritor(int ADescritor, const std::string& ACaminho) {
  if (::close(ADescritor) != 0) throw ErroSistema(errno, ACaminho);
}

void CortarEm(int ADescritor, int64_t APosicao) {
  const auto posicao = static_cast<off_t>(APosicao);
  // The offset is moved to the cut as well, so a later write with a negative position continues at
  // the new end rather than past it.
  if (::lseek(ADescritor, posicao, SEEK_SET) != posicao || ::ftruncate(ADescritor, posicao) != 0)
    throw ErroSistema(errno);
}

}  // namespace velmarith::plataforma
