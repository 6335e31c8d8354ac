// Sizes of files and directories, and the size text of the history.
#include "Comum/untUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Plataforma/Caminhos.h"
#include "Plataforma/Pastas.h"

namespace velmarith {
namespace {

// Size of a regular file (links followed); directories and anything else
// count 0, as a directory entry has no size of its own.
int64_t TamanhoEntrada(const std::string& ACaminho) {
  int64_t tamanho = 0;
  plataforma::TipoCaminho(ACaminho, true, &tamanho);
  return tamanho;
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
  int64_t tamanho = 0;
  if (plataforma::TipoCaminho(AArquivo, true, &tamanho) != plataforma::TTipoCaminho::Nenhum)
    return tamanho;
  // Not a plain path: a pattern over the entries of its folder.
  const size_t barra = AArquivo.rfind('/');
  const std::string pasta = barra == std::string::npos ? "./" : AArquivo.substr(0, barra + 1);
  const std::string padrao = AArquivo.substr(barra == std::string::npos ? 0 : barra + 1);
  std::vector<std::string> nomes;
  if (!plataforma::ListarNomes(pasta, nomes)) return 0;
  int64_t soma = 0;
  for (const auto& nome : nomes)
    if (plataforma::CasaPadrao(padrao, nome)) soma += TamanhoEntrada(pasta + nome);
  return soma;
}

int64_t TvmUtil::TamanhoDiretorio(const std::string& ADiretorio) {
  const std::string pasta = ComBarra(ADiretorio);
  std::vector<plataforma::TEntradaPasta> entradas;
  // Each entry measured from the open folder: a large tree is measured
  // without walking every path again from the root.
  if (!plataforma::ListarEntradas(pasta, entradas)) return 0;
  int64_t soma = 0;
  for (const auto& entrada : entradas) {
    if (entrada.Tipo == plataforma::TTipoCaminho::Pasta) {
      // Folders whose names begin with "." (hidden ones) are not entered;
      // links to folders are not followed, so no loop is possible.
      if (entrada.Nome[0] != '.') soma += TamanhoDiretorio(pasta + entrada.Nome);
    } else {
      soma += entrada.Tamanho;  // a file, or the file a link leads to
    }
  }
  return soma;
}

std::string TvmUtil::TamanhoArquivoDiretorio(const std::string& AValue) {
  int64_t tamanho = 0;
  const bool arquivo =
      plataforma::TipoCaminho(AValue, true, &tamanho) == plataforma::TTipoCaminho::Arquivo;
  const int64_t bytes = arquivo ? tamanho : TamanhoDiretorio(AValue);
  char texto[64];
  // printf follows the process locale, so the decimal separator is the
  // regional one.
  std::snprintf(texto, sizeof texto, "%.15Lg",
                Arredondar(static_cast<long double>(bytes) / 1048576.0L, 2));
  return std::string(texto) + " MB";
}

}  // namespace velmarith
