#pragma once
// For the SQL targets: what a restore learns from the server after a
// session SET. Here the statement's own words stand for the server's answer:
// "SET ... sql_mode = '...'" changes how the next statements are read.
#include <optional>
#include <string>
#include <string_view>

#include "Restauracao/DivisorSQL.h"

namespace fuzz {

inline bool ComecaSemCaixa(std::string_view ATexto, std::string_view APalavra) {
  if (ATexto.size() < APalavra.size()) return false;
  for (size_t i = 0; i < APalavra.size(); ++i) {
    char c = ATexto[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != APalavra[i]) return false;
  }
  return true;
}

inline std::optional<velmarith::TModoSQL> ModoDepois(std::string_view AInstrucao) {
  const size_t chave = AInstrucao.rfind("sql_mode");
  const size_t igual = AInstrucao.rfind('=');
  if (!ComecaSemCaixa(AInstrucao, "SET") || chave == std::string_view::npos ||
      igual == std::string_view::npos || igual < chave)
    return std::nullopt;
  std::string valor;
  for (char c : AInstrucao.substr(igual + 1))
    if (c != '\'' && c != '"' && c != ' ' && c != '\t' && c != '\n' && c != '\r') valor += c;
  return velmarith::TModoSQL::De(valor);
}

}  // namespace fuzz
