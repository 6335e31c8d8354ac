/*
 * Whole-file reads and writes on POSIX paths: reading into one buffer or in blocks, and appending
 * a record with fdatasync. It also replaces a file by writing a hidden temporary beside its final
 * target and renaming it over. DestinoFinal resolves links first, so the temporary lands in the
 * target's folder, and RemoverTemporariosAbandonados clears leftovers of that naming. The lock,
 * private-folder and permission helpers work on the same folders. Failures become EOSError through
 * ErroSistema, except a missing file on read, which returns false.
 */
#include "Plataforma/Arquivos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Plataforma/Caminhos.h"
#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"

namespace velmarith::plataforma {
namespace {

// Parent folder by text, with no slash at the end: "a/b" gives "a", "/a" gives "/", and a bare
// name gives ".".
std::string PastaDe(const std::string& ACaminho) {
  const size_t barra = ACaminho.rfind('/');
  if (barra == std::string::npos) return ".";
  return barra == 0 ? "/" : ACaminho.substr(0, barra);
}

// Closes a descriptor at scope end.
struct TDescritor {
  // A negative Fd is never closed, so a failed open can be stored as it is.
  int Fd;
  ~TDescritor() {
    if (Fd >= 0) ::close(Fd);
  }
};

void GravarTudo(int AFd, const std::string& ABytes) {
  plataforma::GravarTudo(AFd, ABytes.data(), ABytes.size());
}

}  // namespace

std::string DiretorioExecutavel() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) throw ErroSistema(errno);
  const std::string caminho(buffer.data(), static_cast<size_t>(n));
  // The executable's folder with one slash at its end, e.g. /opt/x/bin/prog gives /opt/x/bin/.
  return ComBarra(PastaDe(caminho));
}

std::string DiretorioTemporario() {
  const char* tmpdir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return ComBarra(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
}

bool LerArquivo(const std::string& ACaminho, std::string& ABytes) {
  ABytes.clear();
  TDescritor fd{::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC)};
  // A missing file returns false with ABytes empty; any other failure to open raises.
  if (fd.Fd < 0) {
    if (errno == ENOENT) return false;
    throw ErroSistema(errno);
  }
  // One buffer of the file's size, filled in place: the task store is read
  // every second.
  struct stat info {};
  if (::fstat(fd.Fd, &info) != 0) throw ErroSistema(errno);
  size_t lidos = 0;
  // One byte more than the size fstat saw, so a buffer that fills up shows the file grew. A
  // 100-byte file gets 101 bytes, reads 100, stops, and is cut back to 100.
  ABytes.resize(static_cast<size_t>(info.st_size) + 1);
  for (;;) {
    if (lidos == ABytes.size()) ABytes.resize(ABytes.size() * 2);  // grew meanwhile
    // LerTudo returns fewer bytes than asked only at the end of the file, which ends the loop.
    const size_t n = LerTudo(fd.Fd, ABytes.data() + lidos, ABytes.size() - lidos);
    lidos += n;
    if (lidos < ABytes.size()) break;  // the end came first
  }
  ABytes.resize(lidos);
  return true;
}

bool LerArquivoEmBlocos(const std::string& ACaminho, size_t ATamanhoBloco,
                        const std::function<void(std::string_view)>& ABloco) {
  TDescritor fd{::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.Fd < 0) {
    if (errno == ENOENT) return false;
    throw ErroSistema(errno);
  }
  std::string bloco(ATamanhoBloco, '\0');
  for (;;) {
    // A short read ends the loop. A file whose size is an exact multiple of the block ends with
    // one empty read that calls ABloco no more. An empty file never calls ABloco but still returns
    // true.
    const size_t n = LerTudo(fd.Fd, bloco.data(), bloco.size());
    if (n > 0) ABloco(std::string_view(bloco.data(), n));
    if (n < bloco.size()) return true;
  }
}

// 0660 only for a set-group-id folder that its group may write, a shared group folder. 0600
// otherwise, also when stat fails.
unsigned ModoArquivoNovo(const std::string& APasta) {
  struct stat pasta {};
  if (::stat(APasta.c_str(), &pasta) == 0 && (pasta.st_mode & S_ISGID) != 0 &&
      (pasta.st_mode & S_IWGRP) != 0)
    return 0660;
  return 0600;
}

void AcrescentarArquivo(const std::string& ACaminho, const std::string& ABytes) {
  // O_EXCL tells a new file from an existing one. Only a new file gets the mode from
  // ModoArquivoNovo; an existing one keeps its mode and is opened again without O_CREAT.
  TDescritor fd{::open(ACaminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  // The umask takes no part in the mode of a file made here.
  if (fd.Fd >= 0 && ::fchmod(fd.Fd, ModoArquivoNovo(PastaDe(ACaminho))) != 0)
    throw ErroSistema(errno);
  if (fd.Fd < 0 && errno == EEXIST) fd.Fd = ::open(ACaminho.c_str(), O_RDWR | O_CLOEXEC);
  if (fd.Fd < 0) throw ErroSistema(errno);
  struct stat info {};
  if (::fstat(fd.Fd, &info) != 0) throw ErroSistema(errno);
  const off_t fim = info.st_size;
  std::string bytes;
  char ultimo = '\n';
  // The byte before the old end picks the separator. An empty file, or one ending in a line feed,
  // gets ABytes as is; any other gets "\r\n" first, so records never share a line.
  if (fim > 0 && ::pread(fd.Fd, &ultimo, 1, fim - 1) != 1) throw ErroSistema(errno);
  if (ultimo != '\n') bytes = "\r\n";
  bytes += ABytes;
  // One write at the old end; what a failure leaves is cut off again.
  try {
    GravarTudo(fd.Fd, bytes.data(), bytes.size(), fim);
  } catch (const EOSError&) {
    (void)::ftruncate(fd.Fd, fim);
    throw;
  }
  // A failed flush also cuts the file back to fim. errno is saved first because ftruncate may
  // change it.
  if (::fdatasync(fd.Fd) != 0) {
    const int erro = errno;
    (void)::ftruncate(fd.Fd, fim);
    throw ErroSistema(erro);
  }
}

// Follows links one at a time, up to 40. Returns the first path that is not a link or cannot be
// lstat'ed, so a missing target comes back as it is. A relative target is joined to the link's own
// folder: link /a/b pointing at c/d leads to /a/c/d. More than 40 hops raise ELOOP.
std::string DestinoFinal(const std::string& ACaminho) {
  std::string caminho = ACaminho;
  for (int saltos = 0; saltos < 40; ++saltos) {
    struct stat info {};
    if (::lstat(caminho.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return caminho;
    std::vector<char> alvo(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
    // readlink adds no terminator, so only the length n is used.
    const ssize_t n = ::readlink(caminho.c_str(), alvo.data(), alvo.size() - 1);
    if (n < 0) throw ErroSistema(errno);
    std::string proximo(alvo.data(), static_cast<size_t>(n));
    if (!proximo.starts_with('/')) proximo = ComBarra(PastaDe(caminho)) + proximo;
    caminho = std::move(proximo);
  }
  throw ErroSistema(ELOOP);
}

// Removes regular files named ".<name>." plus six letters or digits in the folder of ACaminho's
// final target. For /d/f.ini it removes /d/.f.ini.a1B2c3, but not /d/.f.ini.tmp and not a link of
// the right name. A folder that cannot be opened is skipped.
void RemoverTemporariosAbandonados(const std::string& ACaminho) {
  const std::string destino = DestinoFinal(ACaminho);
  const std::string pasta = ComBarra(PastaDe(destino));
  const std::string prefixo = "." + destino.substr(destino.rfind('/') + 1) + ".";
  std::error_code erro;
  for (const auto& item : std::filesystem::directory_iterator(pasta, erro)) {
    const std::string nome = item.path().filename().string();
    if (nome.size() != prefixo.size() + 6 || !nome.starts_with(prefixo)) continue;
    // mkstemp's six characters are letters and digits.
    if (!std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(prefixo.size()), nome.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
      continue;
    }
    struct stat info {};
    if (::lstat((pasta + nome).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      ::unlink((pasta + nome).c_str());
    }
  }
}

namespace {

// Rewrites the file through its own inode: owner, group, mode and links all
// stay. Not atomic; used only where a new file could not keep the owner.
constexpr size_t TAMANHO_BUFFER_ESCRITA = 256 * 1024;

void GravarNoLugar(const std::string& ACaminho, const std::string& ABytes) {
  TDescritor fd{::open(ACaminho.c_str(), O_WRONLY | O_CLOEXEC)};
  if (fd.Fd < 0) throw ErroSistema(errno);
  GravarTudo(fd.Fd, ABytes);
  // The cut comes after the write: old bytes past the new length go only once the new ones are in.
  if (::ftruncate(fd.Fd, static_cast<off_t>(ABytes.size())) != 0) throw ErroSistema(errno);
  if (::fsync(fd.Fd) != 0) throw ErroSistema(errno);
}

}  // namespace

// Calls AGerar with a block writer; when AGerar returns false, nothing is kept and the target is
// untouched. Otherwise the blocks go to a temporary beside the final target, which is renamed over
// it after fsync. The temporary takes the existing file's owner, group and mode. When the owner
// cannot be given, the bytes are gathered in memory and written in place instead.
bool GravarArquivoAtomicoEmBlocos(const std::string& ACaminho,
                                  const std::function<bool(const TEscritaBlocos&)>& AGerar) {
  const std::string destino = DestinoFinal(ACaminho);
  struct stat atual {};
  const bool existe = ::stat(destino.c_str(), &atual) == 0;
  // The rename needs only the folder's permission: the file's own is
  // checked here.
  if (existe && ::faccessat(AT_FDCWD, destino.c_str(), W_OK, AT_EACCESS) != 0)
    throw ErroSistema(errno);
  // Leftovers are cleared before a new temporary is made, so failed writes do not pile up.
  RemoverTemporariosAbandonados(destino);

  const std::string pasta = PastaDe(destino);
  std::string modelo = ComBarra(pasta) + "." + destino.substr(destino.rfind('/') + 1) + ".XXXXXX";
  TDescritor fd{::mkostemp(modelo.data(), O_CLOEXEC)};
  if (fd.Fd < 0) throw ErroSistema(errno);
  // From here on any exception, AGerar's own included, removes the temporary before it is
  // rethrown.
  try {
    if (existe) {
      struct stat novo {};
      if (::fstat(fd.Fd, &novo) != 0) throw ErroSistema(errno);
      // fchown only when owner or group differ, so a writer that already matches needs no
      // privilege.
      if ((novo.st_uid != atual.st_uid || novo.st_gid != atual.st_gid) &&
          ::fchown(fd.Fd, atual.st_uid, atual.st_gid) != 0) {
        // EPERM means this user may not give the file its owner. The temporary is dropped and the
        // file rewritten through its own inode.
        if (errno != EPERM) throw ErroSistema(errno);
        ::unlink(modelo.c_str());
        std::string bytes;
        if (!AGerar([&](std::string_view ABloco) { bytes += ABloco; })) return false;
        GravarNoLugar(destino, bytes);
        return true;
      }
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd.Fd, existe ? (atual.st_mode & 07777) : ModoArquivoNovo(pasta)) != 0)
      throw ErroSistema(errno);
    // Small blocks gathered up to a buffer's size, then written; a large
    // one is written as it is.
    std::string buffer;
    auto escrever = [&](std::string_view ABloco) {
      // With a 256 KiB buffer, three 100 KiB blocks are sent as one 300 KiB write on the third. A
      // 1 MiB block is written directly when the buffer is empty, else appended and written with
      // what was buffered.
      if (buffer.empty() && ABloco.size() >= TAMANHO_BUFFER_ESCRITA) {
        GravarTudo(fd.Fd, ABloco.data(), ABloco.size());
        return;
      }
      buffer += ABloco;
      if (buffer.size() < TAMANHO_BUFFER_ESCRITA) return;
      GravarTudo(fd.Fd, buffer);
      buffer.clear();
    };
    if (!AGerar(escrever)) {
      ::unlink(modelo.c_str());
      return false;
    }
    // What is still buffered, possibly nothing.
    GravarTudo(fd.Fd, buffer);
    if (::fsync(fd.Fd) != 0) throw ErroSistema(errno);
    // rename swaps the target in one step: readers see the old file or the new one, never part of
    // one.
    if (::rename(modelo.c_str(), destino.c_str()) != 0) throw ErroSistema(errno);
  } catch (...) {
    ::unlink(modelo.c_str());
    throw;
  }
  // The rename is durable once the folder is flushed too.
  TDescritor pastaFd{::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // A folder that cannot be opened or flushed raises nothing; the file itself is already flushed.
  if (pastaFd.Fd >= 0) ::fsync(pastaFd.Fd);
  return true;
}

void GravarArquivoAtomico(const std::string& ACaminho, const std::string& ABytes) {
  GravarArquivoAtomicoEmBlocos(ACaminho, [&](const TEscritaBlocos& AEscrever) {
    AEscrever(ABytes);
    return true;
  });
}

// Every step goes through the folder's descriptor, so the folder is opened once for all of them.
// renameat replaces an existing ANome.
void GravarArquivoEmPasta(const std::string& APasta, const std::string& ANome,
                          const std::string& ABytes, unsigned AModo) {
  TDescritor pasta{::open(APasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (pasta.Fd < 0) throw ErroSistema(errno);
  struct stat info {};
  if (::fstat(pasta.Fd, &info) != 0) throw ErroSistema(errno);
  const bool deOutro = info.st_uid != ::geteuid() && info.st_uid != 0;
  // Refused when anyone may write to the folder and it lacks the sticky bit. Also refused when
  // group or others may write to a folder owned by neither this user nor root.
  if (((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) ||
      ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && deOutro))
    throw EvmErro("A pasta " + APasta +
                  " não é usada: outros usuários podem criar ou trocar arquivos nela");
  std::string temporario;
  TDescritor fd{-1};
  for (int tentativa = 0; fd.Fd < 0; ++tentativa) {
    uint64_t sorteio = 0;
    if (::getentropy(&sorteio, sizeof sorteio) != 0) throw ErroSistema(errno);
    temporario = "." + ANome + "." + std::to_string(sorteio % 1000000000u);
    // The name is "." + ANome + "." + a random number below 10^9. O_EXCL and O_NOFOLLOW refuse an
    // existing name or a link. A taken name draws again, up to 101 tries before EEXIST is raised.
    fd.Fd = ::openat(pasta.Fd, temporario.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd.Fd < 0 && (errno != EEXIST || tentativa == 100)) throw ErroSistema(errno);
  }
  try {
    // AModo is set exactly, free of the umask, before any byte is written.
    if (::fchmod(fd.Fd, AModo) != 0) throw ErroSistema(errno);
    GravarTudo(fd.Fd, ABytes);
    if (::fsync(fd.Fd) != 0) throw ErroSistema(errno);
    if (::renameat(pasta.Fd, temporario.c_str(), pasta.Fd, ANome.c_str()) != 0)
      throw ErroSistema(errno);
  } catch (...) {
    ::unlinkat(pasta.Fd, temporario.c_str(), 0);
    throw;
  }
  ::fsync(pasta.Fd);
}

TBloqueioArquivo::TBloqueioArquivo(const std::string& ACaminho, bool ASemEspera) {
  // Writers that reach one file through a link and through its own name
  // share one lock.
  FDescritor = ::open(PastaDe(DestinoFinal(ACaminho)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FDescritor < 0) throw ErroSistema(errno);
  // A flock on the final target's folder, so every TBloqueioArquivo for a file in that folder
  // excludes the others. With ASemEspera a held lock fails at once instead of waiting. A wait cut
  // short by a signal is retried.
  while (::flock(FDescritor, LOCK_EX | (ASemEspera ? LOCK_NB : 0)) != 0) {
    if (errno == EINTR) continue;
    const int erro = errno;
    ::close(FDescritor);
    throw ErroSistema(erro);
  }
}

// Makes each part of ARelativo under ABase with mode 0700, skipping empty and "." parts and
// refusing "..". ABase /var/x with ARelativo "a//b" gives /var/x/a/b/. ABase itself is not
// checked.
std::string GarantirPastaPrivada(const std::string& ABase, const std::string& ARelativo) {
  std::string caminho = ComBarra(ABase);
  size_t inicio = 0;
  while (inicio < ARelativo.size()) {
    size_t fim = ARelativo.find('/', inicio);
    if (fim == std::string::npos) fim = ARelativo.size();
    const std::string parte = ARelativo.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (parte.empty() || parte == ".") continue;
    if (parte == "..") throw EvmErro("Pasta de trabalho inválida: " + ARelativo);
    caminho += parte;
    if (::mkdir(caminho.c_str(), 0700) != 0 && errno != EEXIST) throw ErroSistema(errno);
    struct stat info {};
    if (::lstat(caminho.c_str(), &info) != 0) throw ErroSistema(errno);
    // lstat makes a link standing in a part's place fail this check, as does a folder of another
    // user.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
      throw EvmErro("Pasta de trabalho insegura (não é uma pasta deste usuário): " + caminho);
    }
    if ((info.st_mode & 077) != 0 && ::chmod(caminho.c_str(), 0700) != 0) throw ErroSistema(errno);
    caminho += '/';
  }
  return caminho;
}

// Makes each level of ACaminho with mode 0700: "/a/b/c" tries /a, /a/b, then /a/b/c. Returns 0 or
// the errno; an empty path returns 0. An existing level passes when stat, following links, shows a
// folder, whatever its owner or mode.
int CriarPastasPrivadas(const std::string& ACaminho) {
  size_t fim = 0;
  do {
    fim = ACaminho.find('/', fim + 1);
    const std::string nivel = ACaminho.substr(0, fim);
    if (nivel.empty() || ::mkdir(nivel.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return errno;
    struct stat info {};
    if (::stat(nivel.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  } while (fim != std::string::npos);
  return 0;
}

// Returns ABase/ANome/ when it is a folder of this user that group and others cannot write; any
// read bits they had are removed. Otherwise (a file, a link, another's folder, or one others may
// write) it makes a new mkdtemp folder ANome.XXXXXX and sets AAlternativa.
std::string PastaPrivada(const std::string& ABase, const std::string& ANome, bool& AAlternativa) {
  AAlternativa = false;
  const std::string caminho = ComBarra(ABase) + ANome;
  if (::mkdir(caminho.c_str(), 0700) != 0 && errno != EEXIST) throw ErroSistema(errno);
  struct stat info {};
  if (::lstat(caminho.c_str(), &info) != 0) throw ErroSistema(errno);
  // Others' write permission would let them lay out names we are about to
  // use; a folder of ours that others may only read is closed again.
  if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0) {
    if ((info.st_mode & 077) != 0 && ::chmod(caminho.c_str(), 0700) != 0) throw ErroSistema(errno);
    return caminho + "/";
  }
  std::string modelo = caminho + ".XXXXXX";
  if (::mkdtemp(modelo.data()) == nullptr) throw ErroSistema(errno);
  AAlternativa = true;
  return modelo + "/";
}

// Follows links; false also when the path cannot be stat'ed.
bool LegivelPorOutros(const std::string& ACaminho) {
  struct stat info {};
  return ::stat(ACaminho.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

// access checks the real user, not the effective one. An absent path is judged by its folder's
// write and search rights: "x" uses ".", "/d/x" uses "/d/".
bool PodeGravar(const std::string& ACaminho) {
  if (::access(ACaminho.c_str(), F_OK) == 0) return ::access(ACaminho.c_str(), W_OK) == 0;
  const size_t barra = ACaminho.rfind('/');
  const std::string pasta = barra == std::string::npos ? "." : ACaminho.substr(0, barra + 1);
  return ::access(pasta.c_str(), W_OK | X_OK) == 0;
}

// An empty file of mode 0600 less the umask; an existing one is left as it is, whatever its mode.
void CriarArquivoPrivado(const std::string& ACaminho) {
  const int fd = ::open(ACaminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  if (errno != EEXIST) throw ErroSistema(errno);
}

TBloqueioArquivo::~TBloqueioArquivo() {
  if (FDescritor >= 0) ::close(FDescritor);  // closing releases the lock
}

}  // namespace velmarith::plataforma
