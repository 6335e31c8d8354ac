/*
 * Cancelar sets the flag under the same mutex that Aguardar waits on, so a cancel that comes
 * before or during a wait ends that wait at once.
 */
#include "Comum/Cancelamento.h"

namespace velmarith {

void TCancelamento::Cancelar() {
  {
    std::lock_guard trava(FMutex);
    FCancelado = true;
  }
  FMudou.notify_all();
}

bool TCancelamento::Aguardar(std::chrono::milliseconds ALimite) const {
  std::unique_lock trava(FMutex);
  return FMudou.wait_for(trava, ALimite, [this] { return Cancelado(); });
}

}  // namespace velmarith
