/*
 * Flushes a file's data or a folder's entries to disk with POSIX fsync; only the file variant
 * reports failure.
 */
#include "Plataforma/Sincronizacao.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Plataforma/Erros.h"

namespace velmarith {

void SincronizarArquivo(const std::string& ACaminho) {
  int fd = ::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ErroSistema(errno);
  int r = ::fsync(fd);
  // Saved before close, which may overwrite errno, so the error raised is the one fsync gave.
  int erro = errno;
  ::close(fd);
  if (r != 0) throw ErroSistema(erro);
}

void SincronizarDiretorio(const std::string& ADiretorio) {
  int fd = ::open(ADiretorio.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace velmarith
