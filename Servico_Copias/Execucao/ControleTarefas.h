#pragma once
// Keeps count of the database jobs that are running, so that a stopping
// service can give them time to finish and, when time runs out, ask them to
// stop. A job that is asked to stop checks InterrupcaoSolicitada between
// steps and between rows, and leaves no file under a final name, no history
// entry, and reports that it was interrupted.
//
// Thread safety: every member may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace velmarith {

class TControleTarefas {
 public:
  // Registration of one running job; the job holds it for its whole run.
  class TRegistro {
   public:
    explicit TRegistro(std::shared_ptr<TControleTarefas> AControle);
    ~TRegistro();
    TRegistro(const TRegistro&) = delete;
    TRegistro& operator=(const TRegistro&) = delete;

   private:
    std::shared_ptr<TControleTarefas> FControle;
  };

  bool InterrupcaoSolicitada() const;
  void SolicitarInterrupcao();
  int EmExecucao() const;
  // Waits until no job runs or ALimite passes; true when none runs.
  bool AguardarTermino(std::chrono::milliseconds ALimite);

 private:
  mutable std::mutex FMutex;
  std::condition_variable FTerminou;
  int FEmExecucao = 0;
  bool FInterromper = false;
};

// The message of a job cut short by a stopping service.
inline constexpr const char* MENSAGEM_INTERROMPIDO =
    "Backup interrompido: o serviço foi parado antes do fim da cópia";

}  // namespace velmarith
