/*
 * Looks a key up first among the task keys, then among the off-site ones, and the first exact
 * match wins.
 */
#include "Comum/Tarefas/RotulosTarefa.h"

namespace velmarith {

const TRotuloChave* RotuloChave(const std::string& AChave) {
  for (const TRotuloChave& rotulo : ROTULOS_TAREFA)
    if (AChave == rotulo.Chave) return &rotulo;
  for (const TRotuloChave& rotulo : RotulosDestinoRemoto())
    if (AChave == rotulo.Chave) return &rotulo;
  return nullptr;
}

}  // namespace velmarith
