/*
 * Counts running jobs through TRegistro objects: each adds one when constructed and removes one
 * when destroyed, and each removal wakes AguardarTermino. A sticky stop-request flag sits beside
 * the count, and both are read and written only under FMutex.
 */
#include "Execucao/ControleTarefas.h"

namespace velmarith {

TControleTarefas::TRegistro::TRegistro(std::shared_ptr<TControleTarefas> AControle)
    : FControle(std::move(AControle)) {
  // A null control makes the registration inert; the destructor's matching check keeps the count
  // balanced.
  if (!FControle) return;
  std::lock_guard trava(FControle->FMutex);
  ++FControle->FEmExecucao;
}

TControleTarefas::TRegistro::~TRegistro() {
  if (!FControle) return;
  {
    std::lock_guard trava(FControle->FMutex);
    --FControle->FEmExecucao;
  }
  FControle->FTerminou.notify_all();
}

bool TControleTarefas::InterrupcaoSolicitada() const {
  std::lock_guard trava(FMutex);
  return FInterromper;
}

void TControleTarefas::SolicitarInterrupcao() {
  std::lock_guard trava(FMutex);
  FInterromper = true;
}

int TControleTarefas::EmExecucao() const {
  std::lock_guard trava(FMutex);
  return FEmExecucao;
}

bool TControleTarefas::AguardarTermino(std::chrono::milliseconds ALimite) {
  std::unique_lock trava(FMutex);
  return FTerminou.wait_for(trava, ALimite, [this] { return FEmExecucao == 0; });
}

}  // namespace velmarith
