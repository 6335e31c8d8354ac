#include "Remoto/ListagemRemota.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace velmarith::remoto {
namespace {

bool Tamanho(const std::string& ATexto, int64_t& AValor) {
  if (ATexto.empty() || ATexto.size() > 18 ||
      !std::all_of(ATexto.begin(), ATexto.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  AValor = std::stoll(ATexto);
  return true;
}

std::string Minusculas(std::string ATexto) {
  std::transform(ATexto.begin(), ATexto.end(), ATexto.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ATexto;
}

}  // namespace

bool LerLinhaLonga(const std::string& ALinha, TArquivoRemoto& AArquivo) {
  if (ALinha.empty() || ALinha[0] != '-') return false;  // files only
  std::istringstream campos(ALinha);
  std::string campo;
  int64_t tamanho = -1;
  for (int i = 0; i < 8; ++i) {
    if (!(campos >> campo)) return false;
    if (i == 4 && !Tamanho(campo, tamanho)) return false;
  }
  std::string resto;
  std::getline(campos, resto);
  if (resto.size() < 2 || resto[0] != ' ') return false;
  AArquivo.Nome = resto.substr(1);
  AArquivo.Tamanho = tamanho;
  return true;
}

bool LerLinhaMlsd(const std::string& ALinha, TArquivoRemoto& AArquivo) {
  // The facts end at the first space; the name is everything after it.
  const auto espaco = ALinha.find(' ');
  if (espaco == std::string::npos || espaco + 1 >= ALinha.size()) return false;
  bool arquivo = false;
  int64_t tamanho = -1;
  std::istringstream fatos(ALinha.substr(0, espaco));
  for (std::string fato; std::getline(fatos, fato, ';');) {
    const auto igual = fato.find('=');
    if (igual == std::string::npos) continue;
    const std::string nome = Minusculas(fato.substr(0, igual)), valor = fato.substr(igual + 1);
    if (nome == "type") arquivo = Minusculas(valor) == "file";
    if (nome == "size" && !Tamanho(valor, tamanho)) tamanho = -1;
  }
  if (!arquivo) return false;
  AArquivo.Nome = ALinha.substr(espaco + 1);
  AArquivo.Tamanho = tamanho;
  return true;
}

}  // namespace velmarith::remoto
