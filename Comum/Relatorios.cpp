/*
 * Checks only the summary time's form: digits at 0, 1, 3 and 4, a colon at 2, an hour below 24 and
 * a minute tens digit below 6.
 */
#include "Comum/Relatorios.h"

#include <cctype>

namespace velmarith {

bool HorarioResumoValido(const std::string& AHorario) {
  if (AHorario.size() != 5 || AHorario[2] != ':') return false;
  for (const size_t i : {0, 1, 3, 4})
    if (!std::isdigit(static_cast<unsigned char>(AHorario[i]))) return false;
  return (AHorario[0] - '0') * 10 + (AHorario[1] - '0') < 24 && AHorario[3] < '6';
}

}  // namespace velmarith
