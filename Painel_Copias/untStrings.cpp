/*
 * Looks up the label shown for a task key, or returns empty when the key is unknown.
 */
#include "untStrings.h"

#include "Comum/Tarefas/RotulosTarefa.h"

namespace velmarith {

std::string DescricaoPropriedade(const std::string& AChave) {
  const TRotuloChave* rotulo = RotuloChave(AChave);
  return rotulo != nullptr ? rotulo->Rotulo : std::string();
}

}  // namespace velmarith
