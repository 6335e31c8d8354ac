/*
 * Restores files into a folder held open by descriptor, opening every relative path beneath that
 * descriptor: through openat2 with no links followed, or, when that call is missing or a part does
 * not exist yet, part by part with O_NOFOLLOW, making the missing folders. TPastaRestauracao owns
 * the root descriptor and hands parent folders to TArquivoNovo. TArquivoNovo creates its file
 * exclusively, takes data through Escrever, and must end with Fechar; otherwise its destructor
 * removes the half-written file. MoverConteudo merges one folder tree into another: it recurses
 * where both sides hold a folder and renames everything else into place.
 */
#include "Plataforma/ArquivosRestauracao.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

namespace {

// The folder ARelativo below ARaiz in one call, never through a link and
// never outside ARaiz; -1 with errno set when refused or unavailable.
int AbrirAbaixo(int ARaiz, const std::string& ARelativo) {
  // Zeroed so that mode and any unset field are 0; openat2 refuses a nonzero mode without O_CREAT.
  open_how como{};
  como.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  como.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, ARaiz, ARelativo.c_str(), &como, sizeof como));
}

// One part at a time with O_NOFOLLOW, making the missing ones: the way when
// a part is missing or the kernel has no openat2.
int AbrirPorPartes(int ARaiz, const std::string& ARelativo) {
  // Works on a duplicate, so closing each step's descriptor never closes ARaiz itself.
  int atual = ::fcntl(ARaiz, F_DUPFD_CLOEXEC, 0);
  if (atual < 0) throw ErroSistema(errno);
  size_t inicio = 0;
  while (inicio < ARelativo.size()) {
    size_t fim = ARelativo.find('/', inicio);
    if (fim == std::string::npos) fim = ARelativo.size();
    const std::string parte = ARelativo.substr(inicio, fim - inicio);
    inicio = fim + 1;
    // Empty parts come from a doubled, leading or trailing slash and are skipped, so "a//b/" opens
    // a, then b.
    if (parte.empty()) continue;
    const int abertura = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int proxima = ::openat(atual, parte.c_str(), abertura);
    // EEXIST covers a folder made by someone else between the open and mkdirat; the second openat
    // still refuses a link in its place through O_NOFOLLOW.
    if (proxima < 0 && errno == ENOENT &&
        (::mkdirat(atual, parte.c_str(), 0777) == 0 || errno == EEXIST))
      proxima = ::openat(atual, parte.c_str(), abertura);
    // errno is kept before close can change it. The previous step is closed whether or not the
    // next one opened, so the walk holds one descriptor at a time.
    const int erro = errno;
    ::close(atual);
    if (proxima < 0) throw ErroSistema(erro);
    atual = proxima;
  }
  return atual;
}

// ARelativo below ARaiz, made when missing. The caller closes it.
int AbrirPasta(int ARaiz, const std::string& ARelativo) {
  // An empty path means the root itself; returning a duplicate keeps the rule that the caller
  // closes whatever it gets.
  if (ARelativo.empty()) {
    const int copia = ::fcntl(ARaiz, F_DUPFD_CLOEXEC, 0);
    if (copia < 0) throw ErroSistema(errno);
    return copia;
  }
  const int pasta = AbrirAbaixo(ARaiz, ARelativo);
  if (pasta >= 0) return pasta;
  // ENOSYS, or EPERM from a filter that does not know the call: the walk
  // gives the same answer.
  if (errno != ENOENT && errno != ENOSYS && errno != EPERM) throw ErroSistema(errno);
  return AbrirPorPartes(ARaiz, ARelativo);
}

}  // namespace

TPastaRestauracao::TPastaRestauracao(const std::string& ACaminho)
    : FDescritor(::open(ACaminho.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
  // With O_NOFOLLOW, a root path that is itself a symbolic link is refused.
  if (FDescritor < 0) throw ErroSistema(errno);
}

TPastaRestauracao::~TPastaRestauracao() { ::close(FDescritor); }

int TPastaRestauracao::AbrirPai(const std::string& ARelativo, std::string& ANome) {
  // For "a/b/c", ANome becomes "c" and "a/b" is opened; for "c", the root itself is the parent.
  const size_t barra = ARelativo.rfind('/');
  ANome = barra == std::string::npos ? ARelativo : ARelativo.substr(barra + 1);
  return AbrirPasta(FDescritor, barra == std::string::npos ? "" : ARelativo.substr(0, barra));
}

void TPastaRestauracao::CriarPasta(const std::string& ARelativo) {
  ::close(AbrirPasta(FDescritor, ARelativo));
}

void TPastaRestauracao::CriarLink(const std::string& AAlvo, const std::string& ARelativo) {
  std::string nome;
  const int pai = AbrirPai(ARelativo, nome);
  const int resultado = ::symlinkat(AAlvo.c_str(), pai, nome.c_str());
  const int erro = errno;
  ::close(pai);
  if (resultado != 0) throw ErroSistema(erro);
}

void TPastaRestauracao::AjustarPasta(const std::string& ARelativo, unsigned AModo,
                                     std::time_t AModificado, long ANanos) {
  const int pasta = AbrirPasta(FDescritor, ARelativo);
  const timespec tempos[2] = {{0, UTIME_OMIT}, {AModificado, ANanos}};
  ::futimens(pasta, tempos);  // a time the file system cannot hold leaves the folder's own
  // Only the permission, set-id and sticky bits (07777) are applied.
  const bool certo = ::fchmod(pasta, AModo & 07777) == 0;
  const int erro = errno;
  ::close(pasta);
  if (!certo) throw ErroSistema(erro);
}

// Adding or removing entries later changes the folder's modification time again, so this holds
// only when called after the folder's contents are in place.
void TPastaRestauracao::AjustarHoraPasta(const std::string& ARelativo, std::time_t AModificado,
                                         long ANanos) {
  const int pasta = AbrirPasta(FDescritor, ARelativo);
  const timespec tempos[2] = {{0, UTIME_OMIT}, {AModificado, ANanos}};
  ::futimens(pasta, tempos);  // as above
  ::close(pasta);
}

TArquivoNovo::TArquivoNovo(TPastaRestauracao& APasta, const std::string& ARelativo)
    : FPai(APasta.AbrirPai(ARelativo, FNome)), FDescritor(-1) {
  FDescritor =
      ::openat(FPai, FNome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The destructor does not run when the constructor throws, so the parent is closed here. O_EXCL
  // with O_NOFOLLOW refuses any existing entry, a link included.
  if (FDescritor < 0) {
    const int erro = errno;
    ::close(FPai);
    throw ErroSistema(erro);
  }
}

TArquivoNovo::~TArquivoNovo() {
  // A descriptor that is still open means Fechar never finished, so the partial file is removed by
  // name in the held parent.
  if (FDescritor >= 0) {
    ::close(FDescritor);
    Remover();
  }
  ::close(FPai);
}

void TArquivoNovo::Remover() { ::unlinkat(FPai, FNome.c_str(), 0); }

void TArquivoNovo::Escrever(const char* ADados, size_t ATamanho) {
  GravarTudo(FDescritor, ADados, ATamanho);
}

// The time is set before the mode. An error from close is reported too, and either failure removes
// the file.
void TArquivoNovo::Fechar(std::optional<std::time_t> AModificado, unsigned AModo, long ANanos) {
  int erro = 0;
  if (AModificado) {
    // A time the file system cannot hold leaves the time of writing.
    const timespec tempos[2] = {{0, UTIME_OMIT}, {*AModificado, ANanos}};
    ::futimens(FDescritor, tempos);
  }
  if (::fchmod(FDescritor, AModo & 07777) != 0) erro = errno;
  if (::close(FDescritor) != 0 && erro == 0) erro = errno;
  // Set to -1 before any throw, so the destructor neither closes the file again nor removes it.
  FDescritor = -1;
  if (erro != 0) {
    Remover();
    throw ErroSistema(erro);
  }
}

std::string CriarPastaUnica(const std::string& APai, const std::string& APrefixo) {
  // For example, APai "/tmp" and APrefixo "r-" give "/tmp/r-XXXXXX", and mkdtemp replaces the six
  // X in place, which is why it gets a writable copy. An empty APai gives a name relative to the
  // working folder.
  std::string modelo = APai + (APai.empty() || APai.back() == '/' ? "" : "/") + APrefixo + "XXXXXX";
  std::vector<char> texto(modelo.begin(), modelo.end());
  texto.push_back('\0');
  if (!::mkdtemp(texto.data())) throw ErroSistema(errno);
  return texto.data();
}

void RenomearSemSubstituirPasta(const std::string& AOrigem, const std::string& ADestino) {
  // There is no fallback here: a file system without RENAME_NOREPLACE makes this throw.
  if (::renameat2(AT_FDCWD, AOrigem.c_str(), AT_FDCWD, ADestino.c_str(), RENAME_NOREPLACE) != 0)
    throw ErroSistema(errno);
}

namespace {

constexpr int ABRIR_PASTA = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor at scope end.
struct TDescritorPasta {
  int Fd;
  explicit TDescritorPasta(int AFd) : Fd(AFd) {
    if (Fd < 0) throw ErroSistema(errno);
  }
  ~TDescritorPasta() { ::close(Fd); }
  TDescritorPasta(const TDescritorPasta&) = delete;
  TDescritorPasta& operator=(const TDescritorPasta&) = delete;
};

// The names in the folder APasta (a description of its own, so the
// folder's descriptor keeps no reading position).
std::vector<std::string> Nomes(int APasta) {
  // Opening "." gives a new open description. fdopendir takes it over, and closedir closes it.
  const int propria = ::openat(APasta, ".", ABRIR_PASTA);
  if (propria < 0) throw ErroSistema(errno);
  DIR* pasta = ::fdopendir(propria);
  if (!pasta) {
    const int erro = errno;
    ::close(propria);
    throw ErroSistema(erro);
  }
  std::vector<std::string> nomes;
  while (const dirent* e = ::readdir(pasta)) {
    const std::string nome = e->d_name;
    if (nome != "." && nome != "..") nomes.push_back(nome);
  }
  ::closedir(pasta);
  return nomes;
}

void RemoverArvore(int APai, const std::string& ANome) {
  // The entry is first removed as a non-folder. ENOENT means it is already gone, and EISDIR means
  // it is a folder that must be emptied first.
  if (::unlinkat(APai, ANome.c_str(), 0) == 0 || errno == ENOENT) return;
  if (errno != EISDIR) throw ErroSistema(errno);
  {
    const TDescritorPasta pasta(::openat(APai, ANome.c_str(), ABRIR_PASTA));
    for (const auto& nome : Nomes(pasta.Fd)) RemoverArvore(pasta.Fd, nome);
  }
  if (::unlinkat(APai, ANome.c_str(), AT_REMOVEDIR) != 0) throw ErroSistema(errno);
}

// Whether ANome in APasta is a folder (not a link to one); false when absent.
bool EhPasta(int APasta, const std::string& ANome, bool& AExiste) {
  struct stat estado;
  // Because of AT_SYMLINK_NOFOLLOW, a link to a folder counts as a non-folder, so it is replaced
  // rather than entered.
  AExiste = ::fstatat(APasta, ANome.c_str(), &estado, AT_SYMLINK_NOFOLLOW) == 0;
  if (!AExiste && errno != ENOENT) throw ErroSistema(errno);
  return AExiste && S_ISDIR(estado.st_mode);
}

void MoverNivel(int AOrigem, int ADestino) {
  for (const auto& nome : Nomes(AOrigem)) {
    bool existeOrigem = false, existeDestino = false;
    const bool pastaOrigem = EhPasta(AOrigem, nome, existeOrigem);
    const bool pastaDestino = EhPasta(ADestino, nome, existeDestino);
    // When both sides are folders, they are merged one level down and the emptied source folder is
    // removed.
    if (pastaOrigem && pastaDestino) {
      {
        const TDescritorPasta origem(::openat(AOrigem, nome.c_str(), ABRIR_PASTA));
        const TDescritorPasta destino(::openat(ADestino, nome.c_str(), ABRIR_PASTA));
        MoverNivel(origem.Fd, destino.Fd);
      }
      if (::unlinkat(AOrigem, nome.c_str(), AT_REMOVEDIR) != 0) throw ErroSistema(errno);
      continue;
    }
    // rename cannot put a folder over a file, nor a file over a folder that has entries, so the
    // destination goes first whenever a folder is on either side. Two non-folders are left to
    // rename, which replaces the destination in one step.
    if (existeDestino && (pastaOrigem || pastaDestino)) RemoverArvore(ADestino, nome);
    if (::renameat(AOrigem, nome.c_str(), ADestino, nome.c_str()) != 0) throw ErroSistema(errno);
  }
}

}  // namespace

void MoverConteudo(const std::string& AOrigem, const std::string& ADestino) {
  const TDescritorPasta origem(::open(AOrigem.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const TDescritorPasta destino(::open(ADestino.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  MoverNivel(origem.Fd, destino.Fd);
}

unsigned ModoArquivo(const std::string& ACaminho) {
  struct stat estado;
  // lstat reports a link's own mode, not its target's.
  if (::lstat(ACaminho.c_str(), &estado) != 0) throw ErroSistema(errno);
  return estado.st_mode & 07777;
}

}  // namespace velmarith::plataforma
