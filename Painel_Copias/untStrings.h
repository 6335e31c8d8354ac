#pragma once
// Labels under which the main window shows the keys of a task section.

#include <string>

namespace velmarith {

// The label of a stored key (exact, case-sensitive match), from the task
// schema's label table; empty when the key is not one of ours.
std::string DescricaoPropriedade(const std::string& AChave);

}  // namespace velmarith
