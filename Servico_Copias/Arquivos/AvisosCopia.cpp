/*
 * Turns what a copy had to leave out into the text of its warning. Unreadable entries and changed
 * files are kept in two lists. Resumo gives only their counts, and Texto adds, after that summary,
 * each list's first MAXIMO_NOMEADOS paths.
 */
#include "Arquivos/AvisosCopia.h"

#include <algorithm>
#include <cerrno>

#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

// Joins at most MAXIMO_NOMEADOS items with "; " and counts the rest: 53 items give the first 50,
// then "; e mais 3".
std::string Lista(const std::vector<std::string>& AItens) {
  std::string texto;
  const size_t nomeados = std::min(AItens.size(), TAvisosCopia::MAXIMO_NOMEADOS);
  for (size_t i = 0; i < nomeados; ++i) texto += (i ? "; " : "") + AItens[i];
  if (AItens.size() > nomeados) texto += "; e mais " + std::to_string(AItens.size() - nomeados);
  return texto;
}

}  // namespace

void TAvisosCopia::Ilegivel(const std::string& ACaminho, int ACodigo) {
  // A file removed since the listing is no longer a source: nothing was lost.
  if (ACodigo == ENOENT) return;
  FIlegiveis.push_back(ACaminho + " (" + TextoErroSistema(ACodigo) + ")");
}

void TAvisosCopia::Alterado(const std::string& ACaminho) { FAlterados.push_back(ACaminho); }

void TAvisosCopia::Reservado(const std::string& ACaminho) {
  FIlegiveis.push_back(ACaminho + " (nome reservado ao manifesto da cópia)");
}

// Each kind appears only when it has entries, changed files first and joined by ", ". With both
// lists empty, only ", fora do backup" is left.
std::string TAvisosCopia::Resumo() const {
  std::string texto;
  if (!FAlterados.empty())
    texto += std::to_string(FAlterados.size()) + " arquivo(s) alterado(s) durante a leitura";
  if (!FIlegiveis.empty())
    texto += (texto.empty() ? "" : ", ") + std::to_string(FIlegiveis.size()) +
             " arquivo(s) ou pasta(s) que não puderam ser lidos";
  return texto + ", fora do backup";
}

std::string TAvisosCopia::Texto() const {
  std::string texto = "Backup concluído com avisos: " + Resumo() + ".";
  if (!FAlterados.empty())
    texto += " Arquivo alterado durante a leitura: " + Lista(FAlterados) + ".";
  if (!FIlegiveis.empty()) texto += " Não lido: " + Lista(FIlegiveis) + ".";
  return texto;
}

}  // namespace velmarith
