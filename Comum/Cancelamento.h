#pragma once
// The cancel request of one run of a task. The service (or the command line
// that runs the task) sets it; the job checks it at bounded intervals in
// every long step (rows of a dump, files and blocks of an archive, files of
// a folder copy, an upload, a pre- or post-backup command) and leaves by
// raising ETarefaCancelada, which the job cleans up after as after a
// failure, but which the run records as "cancelada": no failure mail, no
// history entry.
//
// Thread safety: every member may be called from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Plataforma/Erros.h"

namespace velmarith {

inline constexpr const char* MENSAGEM_TAREFA_CANCELADA = "Execução cancelada a pedido";

// The job left because its run was cancelled; never a failure.
class ETarefaCancelada : public EvmErro {
 public:
  ETarefaCancelada() : EvmErro(MENSAGEM_TAREFA_CANCELADA) {}
};

class TCancelamento {
 public:
  // Sets the request and wakes every wait on it. Setting it twice is harmless.
  void Cancelar();
  bool Cancelado() const { return FCancelado.load(std::memory_order_relaxed); }
  // Raises ETarefaCancelada when the run was cancelled.
  void Verificar() const {
    if (Cancelado()) throw ETarefaCancelada();
  }
  // Waits until the run is cancelled or ALimite passes; true when cancelled.
  bool Aguardar(std::chrono::milliseconds ALimite) const;

 private:
  std::atomic<bool> FCancelado{false};
  mutable std::mutex FMutex;
  mutable std::condition_variable FMudou;
};

// The check of an optional request (nullptr: the run cannot be cancelled).
inline void VerificarCancelamento(const TCancelamento* ACancelamento) {
  if (ACancelamento) ACancelamento->Verificar();
}

}  // namespace velmarith
