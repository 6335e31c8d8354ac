#include "Plataforma/ArquivosRestauracao.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

TArquivoNovo::TArquivoNovo(const std::string& ACaminho, unsigned AModo)
    : FCaminho(ACaminho),
      FDescritor(::open(ACaminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        AModo ? (AModo & 07777) : 0600)) {
  if (FDescritor < 0) throw ErroSistema(errno);
}

TArquivoNovo::~TArquivoNovo() {
  if (FDescritor < 0) return;
  ::close(FDescritor);
  ::unlink(FCaminho.c_str());
}

void TArquivoNovo::Escrever(const char* ADados, size_t ATamanho) {
  while (ATamanho > 0) {
    ssize_t escritos = ::write(FDescritor, ADados, ATamanho);
    if (escritos < 0) {
      if (errno == EINTR) continue;
      throw ErroSistema(errno);
    }
    ADados += escritos;
    ATamanho -= static_cast<size_t>(escritos);
  }
}

void TArquivoNovo::Fechar(std::time_t AModificado) {
  if (AModificado != 0) {
    timespec tempos[2] = {{0, UTIME_OMIT}, {AModificado, 0}};
    ::futimens(FDescritor, tempos);
  }
  int resultado = ::close(FDescritor);
  FDescritor = -1;
  if (resultado != 0) {
    int erro = errno;
    ::unlink(FCaminho.c_str());
    throw ErroSistema(erro);
  }
}

void CriarLink(const std::string& AAlvo, const std::string& ACaminho) {
  if (::symlink(AAlvo.c_str(), ACaminho.c_str()) != 0) throw ErroSistema(errno);
}

std::string CriarPastaUnica(const std::string& APai, const std::string& APrefixo) {
  std::string modelo = APai + (APai.empty() || APai.back() == '/' ? "" : "/") + APrefixo + "XXXXXX";
  std::vector<char> texto(modelo.begin(), modelo.end());
  texto.push_back('\0');
  if (!::mkdtemp(texto.data())) throw ErroSistema(errno);
  return texto.data();
}

void RenomearSemSubstituirPasta(const std::string& AOrigem, const std::string& ADestino) {
  if (::renameat2(AT_FDCWD, AOrigem.c_str(), AT_FDCWD, ADestino.c_str(), RENAME_NOREPLACE) != 0)
    throw ErroSistema(errno);
}

unsigned ModoArquivo(const std::string& ACaminho) {
  struct stat estado;
  if (::lstat(ACaminho.c_str(), &estado) != 0) throw ErroSistema(errno);
  return estado.st_mode & 07777;
}

}  // namespace velmarith::plataforma
