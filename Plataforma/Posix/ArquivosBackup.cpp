#include "Plataforma/ArquivosBackup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

namespace {

const char* const MENSAGEM_EXISTE = "The specified file already exists";

// A copy of at least this size is sent on to the disk as soon as it is made.
constexpr uint64_t INICIAR_GRAVACAO = 1 << 20;

class TDescritor {
 public:
  TDescritor(int AValor, const std::string& ACaminho) : FValor(AValor) {
    if (FValor < 0) throw ErroSistema(errno, ACaminho);
  }
  ~TDescritor() { ::close(FValor); }
  TDescritor(const TDescritor&) = delete;
  TDescritor& operator=(const TDescritor&) = delete;
  int Valor() const { return FValor; }

 private:
  int FValor;
};

void GravarTudo(int ADescritor, const char* ADados, size_t ATamanho, const std::string& ACaminho) {
  try {
    plataforma::GravarTudo(ADescritor, ADados, ATamanho);
  } catch (const EOSError& e) {
    throw ErroSistema(e.Codigo(), ACaminho);
  }
}

// Which side a failed in-kernel copy concerns: a full or read-only volume is
// the copy's, anything else the file read.
bool FalhaDoDestino(int ACodigo) {
  return ACodigo == ENOSPC || ACodigo == EDQUOT || ACodigo == EFBIG || ACodigo == EROFS;
}

void Copiar(int AOrigem, int ADestino, const std::string& ACaminhoOrigem,
            const std::string& ACaminhoDestino) {
  // In the kernel first (no trip through user memory, a reflink where the
  // file system has them); plain reads and writes where it cannot.
  for (;;) {
    ssize_t copiados = ::copy_file_range(AOrigem, nullptr, ADestino, nullptr, 1 << 30, 0);
    if (copiados == 0) return;
    if (copiados < 0) {
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        throw ErroSistema(errno, FalhaDoDestino(errno) ? ACaminhoDestino : ACaminhoOrigem);
      break;
    }
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    size_t lidos = 0;
    try {
      lidos = LerTudo(AOrigem, buffer.data(), buffer.size());
    } catch (const EOSError& e) {
      throw ErroSistema(e.Codigo(), ACaminhoOrigem);
    }
    if (lidos == 0) return;
    GravarTudo(ADestino, buffer.data(), lidos, ACaminhoDestino);
  }
}

// Up to ATamanho bytes (the size the file had when opened) from AOrigem to
// ADestino; fewer when the file was cut meanwhile. In the kernel when no
// one needs to see the bytes; else, or where the kernel cannot, through a
// buffer handed to ABloco. Returns the bytes copied.
uint64_t CopiarMedido(int AOrigem, int ADestino, uint64_t ATamanho, const TBlocoCopiado& ABloco,
                      const std::string& ACaminhoOrigem, const std::string& ACaminhoDestino) {
  uint64_t feito = 0;
  while (!ABloco && feito < ATamanho) {
    const ssize_t n = ::copy_file_range(AOrigem, nullptr, ADestino, nullptr,
                                        std::min<uint64_t>(ATamanho - feito, 1 << 30), 0);
    if (n == 0) return feito;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        throw ErroSistema(errno, FalhaDoDestino(errno) ? ACaminhoDestino : ACaminhoOrigem);
      break;
    }
    feito += static_cast<uint64_t>(n);
  }
  std::vector<char> buffer(std::clamp<uint64_t>(ATamanho - feito, 1, 1 << 20));
  while (feito < ATamanho) {
    size_t lidos = 0;
    try {
      lidos = LerTudo(AOrigem, buffer.data(), std::min<uint64_t>(buffer.size(), ATamanho - feito));
    } catch (const EOSError& e) {
      throw ErroSistema(e.Codigo(), ACaminhoOrigem);
    }
    if (lidos == 0) break;
    if (ABloco) ABloco(buffer.data(), lidos);
    GravarTudo(ADestino, buffer.data(), lidos, ACaminhoDestino);
    feito += lidos;
  }
  return feito;
}

void SincronizarPasta(const std::string& AArquivo) {
  std::string pasta = std::filesystem::path(AArquivo).parent_path().string();
  int descritor = ::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY);
  if (descritor < 0) return;  // some shared folders cannot be opened so
  ::fsync(descritor);
  ::close(descritor);
}

}  // namespace

void CopiarArquivoDuravel(const std::string& AOrigem, const std::string& ADestino) {
  // On the same file system a second name for the finished file is the
  // whole copy: it is never written again.
  if (::link(AOrigem.c_str(), ADestino.c_str()) == 0) {
    TDescritor destino(::open(ADestino.c_str(), O_RDONLY | O_CLOEXEC), ADestino);
    if (::fchmod(destino.Valor(), 0600) != 0) throw ErroSistema(errno, ADestino);
    if (::fsync(destino.Valor()) != 0 && errno != EINVAL) throw ErroSistema(errno, ADestino);
    return;
  }
  if (errno == EEXIST) throw ErroSistema(errno, ADestino);
  TDescritor origem(::open(AOrigem.c_str(), O_RDONLY | O_CLOEXEC), AOrigem);
  TDescritor destino(::open(ADestino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600),
                     ADestino);
  try {
    if (::fchmod(destino.Valor(), 0600) != 0) throw ErroSistema(errno, ADestino);
    Copiar(origem.Valor(), destino.Valor(), AOrigem, ADestino);
    if (::fsync(destino.Valor()) != 0 && errno != EINVAL) throw ErroSistema(errno, ADestino);
  } catch (...) {
    ::unlink(ADestino.c_str());
    throw;
  }
}

void CopiarConteudo(const std::string& AOrigem, const std::string& ADestino) {
  TDescritor origem(::open(AOrigem.c_str(), O_RDONLY | O_CLOEXEC), AOrigem);
  TDescritor destino(::open(ADestino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                     ADestino);
  Copiar(origem.Valor(), destino.Valor(), AOrigem, ADestino);
}

namespace {

// The copy into the open ADestino; true when it holds what the file held
// from start to end of the reading (nothing wrote to it in between).
bool CopiarAberto(TArquivoLeitura& AOrigem, int ADestino, const std::string& ACaminhoDestino,
                  const TEstadoArquivo& AEstado, const TBlocoCopiado& ABloco) {
  const uint64_t copiados = CopiarMedido(AOrigem.Descritor(), ADestino, AEstado.Tamanho, ABloco,
                                         AOrigem.Caminho(), ACaminhoDestino);
  if (copiados != AEstado.Tamanho || !AOrigem.Inalterado(AEstado)) return false;
  const timespec tempos[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(AEstado.Modificacao()),
       static_cast<long>(AEstado.ModificacaoNs - int64_t{AEstado.Modificacao()} * 1000000000)}};
  // A volume that keeps neither (some shared folders) refuses them; the
  // copy is no worse for it.
  ::futimens(ADestino, tempos);
  ::fchmod(ADestino, AEstado.Permissoes() & ~mode_t{S_ISUID | S_ISGID});
  // Started now, the writing overlaps the copy of the next files instead of
  // waiting for whoever forces the copy to disk.
  if (copiados >= INICIAR_GRAVACAO) ::sync_file_range(ADestino, 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

}  // namespace

TCopiaConferida CopiarConteudoConferido(const std::string& AOrigem, const std::string& ADestino,
                                        TEstadoArquivo& AEstado, const TBlocoCopiado& ABloco,
                                        bool ANova) {
  TArquivoLeitura origem(AOrigem);
  AEstado = origem.EstadoAberto();
  if (!AEstado.Regular) throw ErroSistema(EINVAL, AOrigem);
  // O_EXCL also refuses a link left in the place of a new file.
  const int abertura = O_WRONLY | O_CREAT | O_CLOEXEC | (ANova ? O_EXCL : O_TRUNC);
  const int descritor = ::open(ADestino.c_str(), abertura, 0600);
  if (descritor < 0 && ANova && errno == EEXIST) return TCopiaConferida::Existente;
  TDescritor destino(descritor, ADestino);
  bool inteira = false;
  try {
    inteira = CopiarAberto(origem, destino.Valor(), ADestino, AEstado, ABloco);
  } catch (...) {
    if (ANova) ::unlink(ADestino.c_str());
    throw;
  }
  if (!inteira && ANova) ::unlink(ADestino.c_str());
  return inteira ? TCopiaConferida::Inteira : TCopiaConferida::Alterada;
}

void RenomearSemSubstituir(const std::string& AOrigem, const std::string& ADestino) {
  if (::renameat2(AT_FDCWD, AOrigem.c_str(), AT_FDCWD, ADestino.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) throw EInOutError(MENSAGEM_EXISTE);
    if (errno != EINVAL && errno != ENOSYS) throw ErroSistema(errno, ADestino);
    // A file system without the no-replace rename (some network shares):
    // a hard link never replaces either.
    if (::link(AOrigem.c_str(), ADestino.c_str()) == 0) {
      ::unlink(AOrigem.c_str());
    } else {
      if (errno == EEXIST) throw EInOutError(MENSAGEM_EXISTE);
      // Neither: check, then rename; only this job writes its own names.
      struct stat dados;
      if (::stat(ADestino.c_str(), &dados) == 0) throw EInOutError(MENSAGEM_EXISTE);
      if (::rename(AOrigem.c_str(), ADestino.c_str()) != 0) throw ErroSistema(errno, ADestino);
    }
  }
  SincronizarPasta(ADestino);
}

void RenomearSubstituindo(const std::string& AOrigem, const std::string& ADestino) {
  if (::rename(AOrigem.c_str(), ADestino.c_str()) != 0) throw ErroSistema(errno, ADestino);
  SincronizarPasta(ADestino);
}

time_t ModificacaoLink(const std::string& ACaminho) {
  struct stat dados {};
  return ::lstat(ACaminho.c_str(), &dados) == 0 ? dados.st_mtime : 0;
}

void ReduzirPrioridadeThread() {
  // On Linux a thread's nice value is its own (the thread id is the "process"
  // setpriority addresses), so this leaves the service's other threads alone.
  errno = 0;
  int atual = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno != 0) return;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), atual + 1);
}

std::FILE* AbrirGravacaoPrivada(const std::string& ACaminho) {
  const int fd =
      ::open(ACaminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* arquivo = ::fdopen(fd, "wb");
  if (arquivo == nullptr) {
    const int erro = errno;
    ::close(fd);
    errno = erro;
  }
  return arquivo;
}

int64_t TamanhoAberto(std::FILE* AArquivo) {
  struct stat dados {};
  if (::fstat(::fileno(AArquivo), &dados) != 0) throw ErroSistema(errno);
  return dados.st_size;
}

}  // namespace velmarith::plataforma
