#include "Plataforma/ArquivoLeitura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

namespace {

constexpr uint64_t LEITURA_ANTECIPADA = 128 << 10;

TEstadoArquivo DeStat(const struct stat& dados) {
  TEstadoArquivo e;
  e.Dispositivo = dados.st_dev;
  e.Inode = dados.st_ino;
  e.Tamanho = static_cast<uint64_t>(dados.st_size);
  e.ModificacaoNs = int64_t{dados.st_mtim.tv_sec} * 1000000000 + dados.st_mtim.tv_nsec;
  e.MudancaNs = int64_t{dados.st_ctim.tv_sec} * 1000000000 + dados.st_ctim.tv_nsec;
  e.Modo = dados.st_mode;
  e.Dono = dados.st_uid;
  e.Grupo = dados.st_gid;
  e.Regular = S_ISREG(dados.st_mode);
  return e;
}

// The clock the kernel stamps files' times with.
int64_t RelogioGrosso() {
  timespec agora{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &agora);
  return int64_t{agora.tv_sec} * 1000000000 + agora.tv_nsec;
}

TEstadoArquivo EstadoDe(int ADescritor, const std::string& ACaminho) {
  struct stat dados {};
  if (::fstat(ADescritor, &dados) != 0) throw ErroSistema(errno, ACaminho);
  return DeStat(dados);
}

}  // namespace

TEstadoArquivo EstadoCaminho(const std::string& ACaminho, bool ASeguirLink) {
  struct stat dados {};
  const int r = ASeguirLink ? ::stat(ACaminho.c_str(), &dados) : ::lstat(ACaminho.c_str(), &dados);
  if (r != 0) throw ErroSistema(errno, ACaminho);
  return DeStat(dados);
}

TArquivoLeitura::TArquivoLeitura(std::string ACaminho) : FCaminho(std::move(ACaminho)) {
  FAbertoEmNs = RelogioGrosso();
  FDescritor = ::open(FCaminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (FDescritor < 0) throw ErroSistema(errno, FCaminho);
  try {
    FAberto = EstadoDe(FDescritor, FCaminho);
  } catch (...) {
    ::close(FDescritor);
    throw;
  }
  // A small file is read whole by the normal read-ahead: no call for it.
  if (FAberto.Tamanho > LEITURA_ANTECIPADA)
    ::posix_fadvise(FDescritor, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TArquivoLeitura::~TArquivoLeitura() { ::close(FDescritor); }

TEstadoArquivo TArquivoLeitura::Estado() const { return EstadoDe(FDescritor, FCaminho); }

bool TArquivoLeitura::Inalterado(const TEstadoArquivo& AAntes) const {
  if (!(Estado() == AAntes)) return false;
  // A change before the opening's tick shows in any later writing; so does
  // one stamped well after it (a clock set back since): only the opening's
  // own tick, up to a tenth of a second for the coarsest clocks, hides one.
  constexpr int64_t TIQUE_MAXIMO_NS = 100000000;
  if (AAntes.MudancaNs < FAbertoEmNs || AAntes.MudancaNs >= FAbertoEmNs + TIQUE_MAXIMO_NS)
    return true;
  for (int i = 0; i < 1000 && RelogioGrosso() <= AAntes.MudancaNs; ++i) {
    const timespec espera{0, 1000000};
    ::nanosleep(&espera, nullptr);
  }
  return false;
}

size_t TArquivoLeitura::Ler(void* ADestino, size_t ATamanho) {
  try {
    return LerTudo(FDescritor, ADestino, ATamanho);
  } catch (const EOSError& e) {
    throw ErroSistema(e.Codigo(), FCaminho);
  }
}

size_t TArquivoLeitura::LerEm(uint64_t APosicao, void* ADestino, size_t ATamanho) const {
  try {
    return LerTudo(FDescritor, ADestino, ATamanho, static_cast<int64_t>(APosicao));
  } catch (const EOSError& e) {
    throw ErroSistema(e.Codigo(), FCaminho);
  }
}

}  // namespace velmarith::plataforma
