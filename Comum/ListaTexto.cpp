/*
 * Packs a list of texts into one line and splits it again. An item is quoted, with inner quotes
 * doubled, only when it holds the separator or a double quote.
 */
#include "Comum/ListaTexto.h"

namespace velmarith {

std::string EscreverListaTexto(const std::vector<std::string>& AItens, char ASeparador) {
  // One empty item alone must not read back as no items.
  if (AItens.size() == 1 && AItens.front().empty()) return "\"\"";
  std::string texto;
  for (size_t i = 0; i < AItens.size(); ++i) {
    if (i > 0) texto += ASeparador;
    const std::string& item = AItens[i];
    if (item.find(ASeparador) == std::string::npos && item.find('"') == std::string::npos) {
      texto += item;
      continue;
    }
    texto += '"';
    for (const char c : item) {
      if (c == '"') texto += '"';
      texto += c;
    }
    texto += '"';
  }
  return texto;
}

std::vector<std::string> LerListaTexto(const std::string& ATexto, char ASeparador) {
  std::vector<std::string> itens;
  size_t pos = 0;
  while (pos < ATexto.size()) {
    std::string item;
    if (ATexto[pos] == '"') {
      ++pos;
      while (pos < ATexto.size()) {
        if (ATexto[pos] == '"') {
          if (pos + 1 < ATexto.size() && ATexto[pos + 1] == '"') {
            item += '"';
            pos += 2;
            continue;
          }
          ++pos;  // the closing quote
          break;
        }
        item += ATexto[pos++];
      }
      // Text between the closing quote and the separator belongs to nothing.
      while (pos < ATexto.size() && ATexto[pos] != ASeparador) ++pos;
    } else {
      // An unquoted item runs up to the next separator, so {"", "x"}, written as "|x", reads back
      // as an empty item followed by "x".
      const size_t fim = ATexto.find(ASeparador, pos);
      const size_t ate = fim == std::string::npos ? ATexto.size() : fim;
      item = ATexto.substr(pos, ate - pos);
      pos = ate;
    }
    itens.push_back(std::move(item));
    if (pos < ATexto.size() && ATexto[pos] == ASeparador) {
      ++pos;
      // A separator at the very end leaves one empty item after it. "a|" reads as {"a", ""}, so a
      // list ending in an empty item survives a round trip.
      if (pos == ATexto.size()) itens.emplace_back();
    }
  }
  return itens;
}

}  // namespace velmarith
