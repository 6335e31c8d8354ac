// Sizes of files and directories, and the size text of the history.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Caminhos.h"
#include "untUtil.h"

namespace velmarith {
namespace {

// Size of a regular file (links followed); directories and anything else
// count 0, as a directory entry has no size of its own.
int64_t TamanhoEntrada(const std::string& ACaminho) {
  struct stat info {};
  if (::stat(ACaminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return info.st_size;
}

bool EhDiretorioReal(const std::string& ACaminho) {
  struct stat info {};
  return ::lstat(ACaminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

long double TvmUtil::Arredondar(long double Valor, int Casas) {
  const long double p = std::pow(10.0L, static_cast<long double>(Casas));
  // The 15-digit round trip drops the binary noise: 1.005 * 100 becomes 100.5.
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.15Lg", Valor * p);
  const long double a = std::strtold(texto, nullptr);
  long double i = std::trunc(a);
  const long double f = a - i;
  if (f >= 0.5L) {
    i += 1;
  } else if (f <= -0.5L) {
    i -= 1;
  }
  return i / p;
}

int64_t TvmUtil::TamanhoArquivo(const std::string& AArquivo) {
  struct stat info {};
  if (::stat(AArquivo.c_str(), &info) == 0) return S_ISREG(info.st_mode) ? info.st_size : 0;
  // Not a plain path: a pattern over the entries of its folder.
  const size_t barra = AArquivo.rfind('/');
  const std::string pasta = barra == std::string::npos ? "./" : AArquivo.substr(0, barra + 1);
  const std::string padrao = AArquivo.substr(barra == std::string::npos ? 0 : barra + 1);
  DIR* dir = ::opendir(pasta.c_str());
  if (dir == nullptr) return 0;
  int64_t soma = 0;
  while (const dirent* entrada = ::readdir(dir)) {
    if (::fnmatch(padrao.c_str(), entrada->d_name, 0) == 0) soma += TamanhoEntrada(pasta + entrada->d_name);
  }
  ::closedir(dir);
  return soma;
}

int64_t TvmUtil::TamanhoDiretorio(const std::string& ADiretorio) {
  const std::string pasta = ComBarra(ADiretorio);
  DIR* dir = ::opendir(pasta.c_str());
  if (dir == nullptr) return 0;
  int64_t soma = 0;
  while (const dirent* entrada = ::readdir(dir)) {
    const std::string caminho = pasta + entrada->d_name;
    soma += TamanhoEntrada(caminho);
    // Folders whose names begin with "." (".", ".." and hidden ones) are not
    // entered; links to folders are not followed, so no loop is possible.
    if (entrada->d_name[0] != '.' && EhDiretorioReal(caminho)) soma += TamanhoDiretorio(caminho);
  }
  ::closedir(dir);
  return soma;
}

std::string TvmUtil::TamanhoArquivoDiretorio(const std::string& AValue) {
  struct stat info {};
  const bool arquivo = ::stat(AValue.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const int64_t bytes = arquivo ? info.st_size : TamanhoDiretorio(AValue);
  char texto[64];
  // printf follows the process locale, so the decimal separator is the
  // regional one.
  std::snprintf(texto, sizeof texto, "%.15Lg",
                Arredondar(static_cast<long double>(bytes) / 1048576.0L, 2));
  return std::string(texto) + " MB";
}

}  // namespace velmarith
