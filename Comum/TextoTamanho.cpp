/*
 * Formats a byte count as megabytes with a decimal comma and '.' between thousands, rounding in
 * whole arithmetic so that no binary fraction decides a digit.
 */
#include "Comum/TextoTamanho.h"

#include <algorithm>

namespace velmarith {

std::string TextoMegabytes(uint64_t ABytes, int ACasas) {
  ACasas = std::clamp(ACasas, 0, 3);
  uint64_t escala = 1;
  for (int i = 0; i < ACasas; ++i) escala *= 10;
  // Rounded half up in whole arithmetic: no binary fraction decides a digit.
  constexpr uint64_t MEGA = 1024 * 1024;
  uint64_t inteiro = ABytes / MEGA;
  uint64_t fracao = (ABytes % MEGA * escala + MEGA / 2) / MEGA;
  // Rounding can carry into the whole part: 1048575 bytes at 2 places gives fracao 100, which
  // becomes "1,00".
  if (fracao == escala) {
    ++inteiro;
    fracao = 0;
  }
  std::string texto = std::to_string(inteiro);
  for (auto i = static_cast<std::ptrdiff_t>(texto.size()) - 3; i > 0; i -= 3)
    texto.insert(static_cast<size_t>(i), 1, '.');
  if (ACasas > 0) {
    std::string casas = std::to_string(fracao);
    texto += ',' + std::string(static_cast<size_t>(ACasas) - casas.size(), '0') + casas;
  }
  return texto + " MB";
}

}  // namespace velmarith
