#include "Plataforma/InstanciaUnica.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

std::string DiretorioBloqueios() {
  for (const char* diretorio : {"/run/lock", "/var/lock"}) {
    struct stat info {};
    if (stat(diretorio, &info) == 0 && S_ISDIR(info.st_mode) && access(diretorio, W_OK) == 0)
      return diretorio;
  }
  return "/tmp";
}

TInstanciaUnica::TInstanciaUnica(const std::string& ANome, const std::string& ADiretorio) {
  const std::string caminho = ADiretorio + "/" + ANome;
  FDescritor = open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A file made by another user may be read-only to us; flock needs no write.
  if (FDescritor < 0 && errno == EACCES) FDescritor = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (FDescritor < 0) throw ErroSistema(errno);
  // Every user of the machine must be able to take the same lock.
  (void)fchmod(FDescritor, 0666);
  if (flock(FDescritor, LOCK_EX | LOCK_NB) == 0) {
    FAdquirida = true;
  } else if (errno != EWOULDBLOCK) {
    const int erro = errno;
    close(FDescritor);
    throw ErroSistema(erro);
  }
}

TInstanciaUnica::~TInstanciaUnica() {
  if (FDescritor >= 0) close(FDescritor);
}

}  // namespace velmarith::plataforma
