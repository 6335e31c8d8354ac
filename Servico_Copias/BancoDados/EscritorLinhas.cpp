#include "EscritorLinhas.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Erros.h"

namespace velmarith {

namespace {
constexpr size_t TAMANHO_BUFFER = 256 * 1024;
}

namespace {

// The dump holds the whole database in clear: readable by the service's
// account only, and never written through a link someone left in its place.
std::FILE* CriarPrivado(const std::string& ACaminho) {
  const int fd =
      ::open(ACaminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* arquivo = ::fdopen(fd, "wb");
  if (arquivo == nullptr) ::close(fd);
  return arquivo;
}

}  // namespace

TEscritorLinhas::TEscritorLinhas(const std::string& ACaminho) : FArquivo(CriarPrivado(ACaminho)) {
  if (!FArquivo) throw ErroSistema(errno);
  std::setvbuf(FArquivo, nullptr, _IOFBF, TAMANHO_BUFFER);
}

TEscritorLinhas::~TEscritorLinhas() {
  if (FArquivo) std::fclose(FArquivo);
}

void TEscritorLinhas::Gravar(const char* ADados, size_t ATamanho) {
  if (std::fwrite(ADados, 1, ATamanho, FArquivo) != ATamanho) throw ErroSistema(errno);
}

void TEscritorLinhas::EscreverLinha(std::string_view ALinha) {
  Gravar(ALinha.data(), ALinha.size());
  Gravar("\r\n", 2);
}

void TEscritorLinhas::Fechar() {
  std::FILE* arquivo = FArquivo;
  FArquivo = nullptr;
  if (std::fflush(arquivo) != 0) {
    int erro = errno;
    std::fclose(arquivo);
    throw ErroSistema(erro);
  }
  if (std::fclose(arquivo) != 0) throw ErroSistema(errno);
}

}  // namespace velmarith
