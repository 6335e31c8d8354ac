#pragma once
// Decoded passwords do not outlive their use in the process's memory: a core
// dump or a look at freed memory finds zeros, not the password.

#include <string>

namespace velmarith {

// Overwrites the whole buffer of ATexto (its capacity, so a short text
// moved out of it is wiped too) with zeros and empties it.
void ApagarSegredo(std::string& ATexto);

}  // namespace velmarith
