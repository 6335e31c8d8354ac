#include "Plataforma/ArquivoLeitura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

namespace {

[[noreturn]] void Falhar(const std::string& ACaminho, int ACodigo) {
  throw EOSError(ACodigo, TextoErroSistema(ACodigo) + ": " + ACaminho);
}

}  // namespace

TArquivoLeitura::TArquivoLeitura(const std::string& ACaminho) : FCaminho(ACaminho) {
  FDescritor = ::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (FDescritor < 0) Falhar(ACaminho, errno);
  struct stat estado {};
  if (::fstat(FDescritor, &estado) != 0) {
    const int codigo = errno;
    ::close(FDescritor);
    Falhar(ACaminho, codigo);
  }
  FTamanho = static_cast<uint64_t>(estado.st_size);
  ::posix_fadvise(FDescritor, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TArquivoLeitura::~TArquivoLeitura() {
  if (FDescritor >= 0) ::close(FDescritor);
}

size_t TArquivoLeitura::Ler(char* ABuffer, size_t ATamanho) {
  for (;;) {
    const ssize_t lidos = ::read(FDescritor, ABuffer, ATamanho);
    if (lidos >= 0) return static_cast<size_t>(lidos);
    if (errno != EINTR) Falhar(FCaminho, errno);
  }
}

size_t TArquivoLeitura::LerEm(uint64_t APosicao, void* ADestino, size_t ATamanho) const {
  try {
    return LerTudo(FDescritor, ADestino, ATamanho, static_cast<int64_t>(APosicao));
  } catch (const EOSError& e) {
    Falhar(FCaminho, e.Codigo());
  }
}

}  // namespace velmarith::plataforma
