#include "Plataforma/Pastas.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmarith::plataforma {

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
  return true;
}

bool CasaPadrao(const std::string& APadrao, const std::string& ANome) {
  return ::fnmatch(APadrao.c_str(), ANome.c_str(), 0) == 0;
}

int RemoverArquivo(const std::string& ACaminho) {
  return ::unlink(ACaminho.c_str()) == 0 ? 0 : errno;
}

int RemoverPastaVazia(const std::string& ACaminho) {
  ::chmod(ACaminho.c_str(), 0755);
  return ::rmdir(ACaminho.c_str()) == 0 ? 0 : errno;
}

}  // namespace velmarith::plataforma
