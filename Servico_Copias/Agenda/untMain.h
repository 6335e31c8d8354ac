#pragma once
// The service module: the one-second timer, the scheduling pass over
// tarefas.ini, the run log that lets a task start once per day and time, and
// the error reporter (system log, then mail).
//
// Thread safety: everything but RegistrarErro runs on the main thread.
// RegistrarErro may run on several threads at once (database jobs).

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "Agenda/ControleTarefas.h"
#include "Comum/DataHora.h"
#include "Agenda/DespachoTarefas.h"
#include "Agenda/FilaEmails.h"
#include "Estado/RegistroEstado.h"

namespace velmarith {

inline constexpr const char* NOME_SERVICO = "Velmarith_Backup";
inline constexpr const char* NOME_EXIBICAO_SERVICO = "Velmarith - Backup";

class TVelmarith_Backup {
 public:
  // APastaConfiguracao: the folder of tarefas.ini and config.ini (empty: the
  // executable's folder). ADespacho starts the jobs; AControle tracks the
  // database jobs it starts; AEstado, when given, records every run and the
  // tasks' next due times, and lets a task be asked to run now.
  TVelmarith_Backup(std::string APastaConfiguracao, const TRelogio& ARelogio,
                    std::unique_ptr<TDespachoTarefas> ADespacho,
                    std::shared_ptr<TControleTarefas> AControle,
                    std::shared_ptr<TRegistroEstado> AEstado = nullptr);
  ~TVelmarith_Backup();  // ServiceDestroy
  TVelmarith_Backup(const TVelmarith_Backup&) = delete;
  TVelmarith_Backup& operator=(const TVelmarith_Backup&) = delete;

  void ServiceStart(bool& Started);
  void ServiceStop(bool& Stopped);
  bool TimerAtivo() const { return FTimerAtivo; }
  void TimerTimer();

  // One scheduling pass, then the runs asked for in executar.ini.
  void VerificarAgendamentoBackup();

  // Runs the task of section ASecao now, outside its schedule: a file task
  // to its end, a database task started on its thread. Raises when the
  // section is not in the task store.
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
  void Despachar(const class TSecaoIni& ASecao, const std::string& ATipo, bool ACompactar,
                 const TSenhaZip& ASenhaZip);
  void Despachar(const class TSecaoIni& ASecao);
  void AtenderSolicitacoes(const class TIniFile& ATarefas);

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
};

}  // namespace velmarith
