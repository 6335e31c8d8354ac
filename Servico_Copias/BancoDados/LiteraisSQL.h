#pragma once
// Column values as MySQL literals in the INSERT lines of a dump.

#include <optional>
#include <string>
#include <string_view>

struct st_mysql_field;

namespace velmarith {

enum class TFormaValor {
  Numero,   // bare, as the server sends it (integers, DECIMAL, FLOAT, YEAR)
  Texto,    // in single quotes, escaped (characters, dates and times, JSON)
  Binario,  // 0x and upper-case hex digits; '' when empty (BLOB, BINARY, BIT)
};

// How a column's values are written, from its type and character set.
TFormaValor FormaDoCampo(const st_mysql_field& ACampo);

// Appends AValor to ALinha as a literal; nothing is NULL. In text, NUL, LF,
// CR and Ctrl-Z become \0 \n \r \Z, and " ' \ get a backslash.
void AcrescentarLiteral(std::string& ALinha, std::optional<std::string_view> AValor,
                        TFormaValor AForma);

}  // namespace velmarith
