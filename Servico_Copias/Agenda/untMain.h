#pragma once
// The service module: the one-second timer, the scheduling pass over
// tarefas.ini, the run log that lets a task start once per day and time, and
// the error reporter (system log, then mail).
//
// The pass never waits for a job: a due file task is queued for the file
// jobs' worker (FilaArquivos.h), which runs them one after the other; a due
// database task starts on a thread of its own. A file task that waited for
// the one before it starts late, and its state, history entry and events say
// how late. At the first pass after a start, a task that asks for it
// (recuperar_perdidas=Sim) and whose last due minute passed while the
// service was stopped runs once, to catch up.
//
// Thread safety: the public members run on the main thread. File jobs run on
// the queue's worker; RegistrarErro may run on several threads at once
// (database jobs, the file worker).

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "Agenda/FilaEmails.h"
#include "Comum/DataHora.h"
#include "Estado/RegistroEstado.h"
#include "Execucao/ControleTarefas.h"
#include "Execucao/DespachoTarefas.h"
#include "Execucao/FilaArquivos.h"

namespace velmarith {

inline constexpr const char* NOME_SERVICO = "Velmarith_Backup";
inline constexpr const char* NOME_EXIBICAO_SERVICO = "Velmarith - Backup";

class TVelmarith_Backup {
 public:
  // APastaConfiguracao: the folder of tarefas.ini and config.ini (empty: the
  // executable's folder). ADespacho starts the jobs; AControle tracks the
  // database jobs it starts; AEstado, when given, records every run and the
  // tasks' next due times, lets a task be asked to run now, and tells which
  // runs were missed while the service was stopped.
  TVelmarith_Backup(std::string APastaConfiguracao, const TRelogio& ARelogio,
                    std::unique_ptr<TDespachoTarefas> ADespacho,
                    std::shared_ptr<TControleTarefas> AControle,
                    std::shared_ptr<TRegistroEstado> AEstado = nullptr);
  // ServiceDestroy: drops the file runs that wait and waits for the running
  // one to end.
  ~TVelmarith_Backup();
  TVelmarith_Backup(const TVelmarith_Backup&) = delete;
  TVelmarith_Backup& operator=(const TVelmarith_Backup&) = delete;

  // Also arms the catch-up of missed runs for the next pass.
  void ServiceStart(bool& Started);
  // Also drops the file runs that wait for their turn (the state and the
  // system log say so); the running one goes on.
  void ServiceStop(bool& Stopped);
  bool TimerAtivo() const { return FTimerAtivo; }
  void TimerTimer();

  // One scheduling pass, then the runs asked for in executar.ini, then the
  // cancels asked for in cancelar.ini: a running task is asked to stop, a
  // file task waiting in the queue is dropped from it.
  void VerificarAgendamentoBackup();

  // Runs the task of section ASecao now, outside its schedule and outside
  // the queue: a file task to its end on the calling thread (for a program
  // that runs nothing else), a database task started on its thread. Raises
  // when the section is not in the task store.
  void ExecutarAgora(const std::string& ASecao);
  // The section of the task ANome names: a section name, else a task's
  // nome_tarefa, both without regard to case. Empty when none matches.
  std::string LocalizarTarefa(const std::string& ANome) const;
  const std::string& PastaConfiguracao() const { return FPastaConfiguracao; }

  // After a stop: gives running database jobs up to ALimite to finish, then
  // asks them to stop and waits up to AGraca for them to clean up. True when
  // none is left running.
  bool AguardarTarefasBanco(std::chrono::milliseconds ALimite, std::chrono::milliseconds AGraca);

  const std::shared_ptr<TControleTarefas>& Controle() const { return FControle; }
  const TFilaArquivos& FilaArquivos() const { return *FFilaArquivos; }
  size_t TamanhoLogExecucoes() const { return FLogExecucoes.size(); }

 private:
  void RegistrarErro(const std::string& ANomeClasse, const std::string& AErro,
                     const std::string& ASecao = {}, const std::string& ANomeTarefa = {});
  // ASecao and ANomeTarefa, when given, name the task the error is about in
  // the event's structured data.
  static void RegistrarErroEm(const std::string& APastaConfiguracao, TFilaEmails& AEmails,
                              const std::string& ANomeClasse, const std::string& AErro,
                              const std::string& ASecao = {}, const std::string& ANomeTarefa = {});
  void VerificarArquivosInstalacao();
  void PodarLogExecucoes(const TDataHora& AAgora);
  // The daily summary mail, once a day from the time config.ini sets.
  void EnviarResumoDiario(const TDataHora& AAgora);
  using TMotivo = TMotivoExecucao;
  // Starts a database task, or queues a file task; false when a run of the
  // file task already waits in the queue.
  bool Despachar(const class TSecaoIni& ASecao, const std::string& ATipo, bool ACompactar,
                 const TSenhaZip& ASenhaZip, const TMotivo& AMotivo);
  bool Despachar(const class TSecaoIni& ASecao, const TMotivo& AMotivo = {});
  TTarefaArquivo LerTarefaArquivo(const class TSecaoIni& ASecao, bool ACompactar,
                                  const TSenhaZip& ASenhaZip);
  // One file job with its state and reports; on the queue's worker.
  void ExecutarArquivos(TTarefaArquivo& ATarefa, const TMotivo& AMotivo);
  // How late a run for AMotivo starts now (empty: on time), told to the
  // system log when late.
  std::string AvisarAtraso(const std::string& ASecao, const std::string& ANome,
                           const TMotivo& AMotivo);
  // Catches up ASecao's last due run when it asks for it and missed it
  // while the service was stopped (as AAnterior, the state at start, shows).
  void RecuperarPerdida(const class TSecaoIni& ASecao, const TEstadoServico& AAnterior,
                        const TDataHora& AAgora);
  void AtenderSolicitacoes(const class TIniFile& ATarefas);
  void AtenderCancelamentos(const class TIniFile& ATarefas);

  std::string FPastaConfiguracao;
  const TRelogio& FRelogio;
  std::shared_ptr<TControleTarefas> FControle;
  std::unique_ptr<TDespachoTarefas> FDespacho;
  // Shared with the database jobs, whose failures are mailed after the
  // module may be gone.
  std::shared_ptr<TFilaEmails> FEmails;
  std::shared_ptr<TRegistroEstado> FEstado;
  bool FTimerAtivo = false;
  // Run log: section name + horario -> the date the task last started then.
  std::unordered_map<std::string, TDataHora> FLogExecucoes;
  TDataHora FDataUltimaPoda;
  bool FRecuperarPerdidas = false;  // set at start, for the first pass
  // Last: its worker runs jobs that use the members above, and is ended first.
  std::unique_ptr<TFilaArquivos> FFilaArquivos;
};

}  // namespace velmarith
