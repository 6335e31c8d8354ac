#pragma once
// Small path helpers shared by the routines that build paths by text.

#include <string>

namespace velmarith {

// APasta with one "/" at its end (an empty text gives "/").
inline std::string ComBarra(std::string APasta) {
  if (APasta.empty() || APasta.back() != '/') APasta += '/';
  return APasta;
}

}  // namespace velmarith
