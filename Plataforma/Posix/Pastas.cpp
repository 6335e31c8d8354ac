/*
 * File-system queries over POSIX calls that report failure through return values or an optional
 * errno out-parameter, never by throwing. TipoCaminho classifies one path. ListarNomes returns raw
 * directory names, while ListarEntradas skips "." and ".." and types and sizes each entry through
 * fstatat relative to the open directory's descriptor. CasaPadrao applies fnmatch, and the
 * removers return 0 or errno.
 */
#include "Plataforma/Pastas.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace velmarith::plataforma {

// The size is written only for regular files; any other kind, or a path that cannot be stat'ed,
// leaves it at 0.
TTipoCaminho TipoCaminho(const std::string& ACaminho, bool ASeguirLink, int64_t* ATamanho) {
  if (ATamanho) *ATamanho = 0;
  struct stat info {};
  const int r = ASeguirLink ? ::stat(ACaminho.c_str(), &info) : ::lstat(ACaminho.c_str(), &info);
  if (r != 0) return TTipoCaminho::Nenhum;
  if (S_ISDIR(info.st_mode)) return TTipoCaminho::Pasta;
  if (!S_ISREG(info.st_mode)) return TTipoCaminho::Outro;
  if (ATamanho) *ATamanho = info.st_size;
  return TTipoCaminho::Arquivo;
}

bool ListarNomes(const std::string& APasta, std::vector<std::string>& ANomes, int* AErro) {
  ANomes.clear();
  DIR* dir = ::opendir(APasta.c_str());
  if (dir == nullptr) {
    if (AErro) *AErro = errno;
    return false;
  }
  while (const dirent* entrada = ::readdir(dir)) ANomes.emplace_back(entrada->d_name);
  ::closedir(dir);
  // The names include "." and ".." and come in readdir order, unsorted.
  return true;
}

namespace {

TTipoCaminho Tipo(mode_t AModo) {
  if (S_ISDIR(AModo)) return TTipoCaminho::Pasta;
  return S_ISREG(AModo) ? TTipoCaminho::Arquivo : TTipoCaminho::Outro;
}

void Medir(int APasta, const dirent& AEntrada, TEntradaPasta& AMedida) {
  // A DT_DIR entry is taken as a folder without a stat; any other d_type, DT_UNKNOWN included, is
  // checked with fstatat.
  if (AEntrada.d_type == DT_DIR) {
    AMedida.Tipo = TTipoCaminho::Pasta;
    return;
  }
  struct stat info {};
  if (::fstatat(APasta, AEntrada.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  AMedida.Tipo = Tipo(info.st_mode);
  // A symbolic link is Outro by lstat. It is then followed, so a link to a regular file stays
  // Outro but takes the target's size, while a broken link stays Outro with no size.
  if (AMedida.Tipo == TTipoCaminho::Outro &&
      ::fstatat(APasta, AEntrada.d_name, &info, 0) != 0)  // what a link leads to
    return;
  if (AMedida.Tipo != TTipoCaminho::Pasta && S_ISREG(info.st_mode)) AMedida.Tamanho = info.st_size;
}

}  // namespace

bool ListarEntradas(const std::string& APasta, std::vector<TEntradaPasta>& AEntradas, int* AErro) {
  AEntradas.clear();
  DIR* dir = ::opendir(APasta.c_str());
  if (dir == nullptr) {
    if (AErro) *AErro = errno;
    return false;
  }
  while (const dirent* entrada = ::readdir(dir)) {
    const std::string_view nome = entrada->d_name;
    if (nome == "." || nome == "..") continue;
    // The entry is appended before it is measured, so one whose stat fails is still listed with
    // its initial type and size.
    AEntradas.push_back({std::string(nome)});
    Medir(::dirfd(dir), *entrada, AEntradas.back());
  }
  ::closedir(dir);
  return true;
}

bool CasaPadrao(const std::string& APadrao, const std::string& ANome) {
  // Flags 0: a wildcard also matches '/' and a leading '.', and a malformed pattern simply does
  // not match.
  return ::fnmatch(APadrao.c_str(), ANome.c_str(), 0) == 0;
}

int RemoverArquivo(const std::string& ACaminho) {
  // Returns 0 on success, otherwise the errno of unlink.
  return ::unlink(ACaminho.c_str()) == 0 ? 0 : errno;
}

int RemoverPastaVazia(const std::string& ACaminho) {
  ::chmod(ACaminho.c_str(), 0755);
  // The chmod result is ignored; only the rmdir outcome is returned, as 0 or errno.
  return ::rmdir(ACaminho.c_str()) == 0 ? 0 : errno;
}

}  // namespace velmarith::plataforma
