#pragma once
// Keeps the state of every task in memory and writes it to estado.ini (see
// EstadoTarefas.h): at once after a run starts or ends, once a second while a
// task runs (with its progress), and otherwise only renews the file so that
// readers see the service alive. With metrics configured it also writes them
// after each change; a metrics write that fails is logged once as a
// warning, not at every retry.
//
// Thread safety: every member may be called from any thread (database jobs
// end on their own threads).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Comum/DataHora.h"
#include "Comum/EstadoTarefas.h"
#include "Estado/Andamento.h"

namespace velmarith {

// The error of a run the service's end cut short.
inline constexpr const char* MENSAGEM_INTERROMPIDA =
    "Execução interrompida: o serviço terminou durante a cópia";
// What a run was started for: the due minute (none: asked to run now) and
// whether it catches up one missed while the service was stopped.
struct TMotivoExecucao {
  std::optional<TDataHora> Previsto;
  bool Recuperada = false;
};

class TRegistroEstado {
 public:
  // APasta: the folder of tarefas.ini and history.ini, ending with "/".
  // AServico: the running service (records its start and process, renews
  // the file); false for a run from the command line. APastaMetricas: where
  // the metrics file goes; empty: none.
  TRegistroEstado(std::string APasta, const TRelogio& ARelogio, bool AServico,
                  std::string APastaMetricas = {});
  ~TRegistroEstado();
  TRegistroEstado(const TRegistroEstado&) = delete;
  TRegistroEstado& operator=(const TRegistroEstado&) = delete;

  // Starts the writer thread that keeps the file current once a second.
  void IniciarGravacao();

  struct TTarefaVista {
    std::string Secao, Nome, Tipo, DiaSemana, Horario;
  };
  // The tasks of the store, in its order, seen by a scheduling pass: their
  // next due time is brought up to date and tasks no longer there dropped.
  void Observar(const std::vector<TTarefaVista>& ATarefas);

  // A run starts. Nothing (and nothing recorded) when the task already runs.
  // The state says how late it started after AMotivo.Previsto.
  std::shared_ptr<TAndamento> Iniciar(const std::string& ASecao, const std::string& ANome,
                                      const std::string& ATipo,
                                      const TMotivoExecucao& AMotivo = {});
  // The task is due and waits in the queue of file jobs; AEtapa says for
  // what. Iniciar ends the wait, Desistir drops it (the run never started).
  void Aguardar(const std::string& ASecao, const std::string& ANome, const std::string& ATipo,
                const std::string& AEtapa);
  void Desistir(const std::string& ASecao);
  // The run ends; AErro empty when it made its backup: a success, or "com
  // avisos" when the run's progress holds warnings (TAndamento::Avisos). The
  // size is that of the backup the run recorded last in the history. A run
  // that failed after Cancelar is recorded as cancelled (RESULTADO_CANCELADA).
  void Terminar(const std::string& ASecao, const std::string& AErro);
  // Asks the running run of ASecao to stop (its TAndamento::Cancelamento);
  // false when the task does not run.
  bool Cancelar(const std::string& ASecao);

  // The runs that the file showed as running when this object was made:
  // their process ended before they did. Recorded as failed at once; handed
  // over once, for the service to report them.
  std::vector<TEstadoTarefa> TomarInterrompidas();

  bool EmExecucao(const std::string& ASecao) const;
  // Waits until ASecao runs no more (its end recorded and written) or
  // ALimite has passed; true when it runs no more. Any thread.
  bool AguardarFim(const std::string& ASecao, std::chrono::milliseconds ALimite) const;
  // The date ("yyyy-mm-dd") the daily summary last went out; empty: never.
  // Kept in the file, so a restart the same day does not send it again.
  std::string ResumoEnviado() const;
  // Records that the summary went out on AData, in the file at once.
  void MarcarResumoEnviado(const std::string& AData);
  TEstadoServico Instantaneo() const;
  // Writes the file (and the metrics) now.
  void Gravar();

  // Called on the ending thread after each finished run, with its state.
  std::function<void(const TEstadoTarefa&)> AoTerminar;

 private:
  TEstadoTarefa& Entrada(const std::string& ASecao);
  void AtualizarProxima(TEstadoTarefa& ATarefa, const TDataHora& AAgora);
  TEstadoServico InstantaneoTravado() const;
  void GravarInstantaneo(const TEstadoServico& AEstado);
  void LacoGravacao();

  std::string FPasta, FArquivo, FPastaMetricas;
  const TRelogio& FRelogio;
  bool FServico;
  mutable std::mutex FMutex;
  TEstadoServico FEstado;
  std::map<std::string, std::shared_ptr<TAndamento>> FAndamentos;
  std::map<std::string, std::pair<std::string, std::string>> FAgendas;  // dia_semana, horario
  std::vector<TEstadoTarefa> FInterrompidas;
  bool FAlterado = true;
  std::mutex FMutexGravacao;   // one write of the file at a time
  std::string FAvisoMetricas;  // the last metrics failure logged (FMutexGravacao)
  std::condition_variable FAcordar;
  mutable std::condition_variable FTerminou;  // a run's end is recorded (FMutex)
  bool FParar = false;
  std::thread FGravador;
};

// The backup the task recorded last in the history file: its size in bytes
// (0 when there is none or it is gone) and how it was verified.
struct TUltimoBackup {
  uint64_t Tamanho = 0;
  std::string Verificacao;
};
TUltimoBackup UltimoBackup(const std::string& AArquivoHistorico, const std::string& ASecao);

}  // namespace velmarith
