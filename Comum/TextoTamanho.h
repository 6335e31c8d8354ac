#pragma once
// Sizes as this system shows them to people (the state, the terminal, mail,
// the restore's report): megabytes with a decimal comma and "." between
// thousands, whatever the process's locale. The history file's own size
// text is not this one: it keeps the form it always had.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>

namespace velmarith {

// ABytes in megabytes (2^20 bytes) rounded to ACasas decimal places (0 to
// 3), then " MB": 605563126 bytes and 2 places give "577,51 MB",
// 3000000000 bytes give "2.861,02 MB".
std::string TextoMegabytes(uint64_t ABytes, int ACasas = 2);

}  // namespace velmarith
