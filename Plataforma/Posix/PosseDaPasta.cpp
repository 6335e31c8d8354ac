#include "Plataforma/PosseDaPasta.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "Plataforma/Caminhos.h"
#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

TPosseDaPasta::TPosseDaPasta(const std::string& APasta)
    : FArquivo(ComBarra(APasta) + ARQUIVO_POSSE_SERVICO) {
  FDescritor = ::open(FArquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FDescritor < 0) throw ErroSistema(errno);
  while (::flock(FDescritor, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return;
    const int erro = errno;
    ::close(FDescritor);
    FDescritor = -1;
    throw ErroSistema(erro);
  }
  FAdquirida = true;
}

TPosseDaPasta::~TPosseDaPasta() {
  if (FDescritor >= 0) ::close(FDescritor);  // closing releases the lock
}

bool ServicoDetemPasta(const std::string& APasta) {
  const std::string arquivo = ComBarra(APasta) + ARQUIVO_POSSE_SERVICO;
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno != ENOENT;
  // A shared lock is refused only while the service holds its exclusive one.
  int resultado;
  while ((resultado = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  const bool detida = resultado != 0;
  ::close(fd);  // releases the shared lock taken to look
  return detida;
}

}  // namespace velmarith::plataforma
