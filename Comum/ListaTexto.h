#pragma once
// List text: several texts in one INI value, separated by "|"; an item that
// holds "|" or a double quote is enclosed in double quotes with inner quotes
// doubled. The same reader, with "," as separator, splits an event text.

#include <string>
#include <vector>

namespace velmarith {

// With "," as separator it writes an event text: the kind, "," and the
// argument, quoted when the argument holds a comma or a double quote.
std::string EscreverListaTexto(const std::vector<std::string>& AItens, char ASeparador = '|');
std::vector<std::string> LerListaTexto(const std::string& ATexto, char ASeparador = '|');

}  // namespace velmarith
