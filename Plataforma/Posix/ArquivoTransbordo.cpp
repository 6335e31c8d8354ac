/*
 * Holds spilled data in a file with no name in ADiretorio, gone once its descriptor closes.
 * Acrescentar writes a block at a position reserved atomically and returns that position. Ler must
 * then read exactly that many bytes back from it, or raises EIO.
 */
#include "Plataforma/ArquivoTransbordo.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

int AbrirSemNome(const std::string& ADiretorio) {
  int fd = ::open(ADiretorio.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // File systems without O_TMPFILE: a named file unlinked at once.
  std::string modelo = ADiretorio;
  if (modelo.empty() || modelo.back() != '/') modelo += '/';
  modelo += "velmarith-XXXXXX";
  // The temporary name is removed right after creation, so the file lives only through fd.
  fd = ::mkostemp(modelo.data(), O_CLOEXEC);
  if (fd < 0) throw ErroSistema(errno);
  ::unlink(modelo.c_str());
  return fd;
}

}  // namespace

TArquivoTransbordo::TArquivoTransbordo(const std::string& ADiretorio)
    : FDescritor(AbrirSemNome(ADiretorio)) {}

TArquivoTransbordo::~TArquivoTransbordo() {
  if (FDescritor >= 0) ::close(FDescritor);
}

off_t TArquivoTransbordo::Acrescentar(const char* ADados, size_t ATamanho) {
  // Space is reserved first so that writers of several threads never overlap.
  off_t inicio = std::atomic_ref<off_t>(FFim).fetch_add(static_cast<off_t>(ATamanho));
  // inicio is the end before fetch_add. Two threads adding 10 and 20 bytes at end 0 get 0 and 10
  // (or 20 and 0), so their positioned writes never overlap.
  plataforma::GravarTudo(FDescritor, ADados, ATamanho, inicio);
  return inicio;
}

void TArquivoTransbordo::Ler(off_t APosicao, char* ADestino, size_t ATamanho) const {
  if (plataforma::LerTudo(FDescritor, ADestino, ATamanho, APosicao) != ATamanho)
    throw ErroSistema(EIO);
}

}  // namespace velmarith
