#pragma once
// Names of tables, columns and databases in SQL text.

#include <string>
#include <string_view>

namespace velmarith {

// The name in backquotes, a backquote inside doubled. For the job's own
// statements, where quoting always is the safe form.
std::string NomeCitado(std::string_view ANome);

// The name as it is when MySQL accepts it bare, else NomeCitado: a name
// needs quotes when it is empty, is a reserved word, starts with a digit or
// "$", or holds anything but ASCII letters, digits, "_", "$" and characters
// of the Basic Multilingual Plane beyond ASCII.
std::string NomeSql(std::string_view ANome);

}  // namespace velmarith
