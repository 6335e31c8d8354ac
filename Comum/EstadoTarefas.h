#pragma once
// The state of the service and of every task as the service last saw it:
// estado.ini beside the task store. The service alone writes it, whole and
// atomically, after each run and once a second while a task runs; between
// writes it renews the file's modification time every second, so a reader
// tells a live service from one that is gone by the file's age. The manager,
// the command line and the reports only read it.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velmarith {

inline constexpr const char* ARQUIVO_ESTADO = "estado.ini";

inline constexpr const char* RESULTADO_SUCESSO = "Sucesso";
inline constexpr const char* RESULTADO_FALHA = "Falha";
// The backup was made and verified, but without some of the sources: files
// that could not be read or that kept changing while read (see Avisos).
inline constexpr const char* RESULTADO_AVISOS = "Com avisos";
// The run was cancelled on request: nothing of it was kept, no history entry.
inline constexpr const char* RESULTADO_CANCELADA = "Cancelada";

struct TEstadoTarefa {
  std::string Secao;       // the task's section in tarefas.ini
  std::string Nome, Tipo;  // nome_tarefa and tipo when last seen
  // Times are local, "yyyy-mm-dd hh:nn:ss" (see Agendamento.h); empty: never.
  std::string Inicio, Fim;    // of the last run (Fim empty while it runs)
  uint64_t Execucoes = 0;     // runs started so far: tells a new run from one of the same second
  std::string Resultado;      // of the last finished run: RESULTADO_*; empty: none yet
  std::string Erro;           // of the last failed run
  std::string Avisos;         // of the last run with warnings: what the backup left out
  uint64_t Tamanho = 0;       // bytes of the backup the last successful run made
  int64_t Duracao = 0;        // seconds the last finished run took
  std::string Verificacao;    // what was checked of the backup after the run; empty: nothing
  std::string UltimoSucesso;  // end of the last successful run
  std::string Proxima;        // next due minute; empty: never due
  std::string VistaDesde;     // when the service first knew the task
  bool EmExecucao = false;
  // Due, and waiting in the service's queue for the file job before it to end.
  bool Aguardando = false;
  // What a running task does now ("executando evento EXEC,..."), or what a
  // waiting one waits for; empty otherwise.
  std::string Etapa;
  // The due minute the last run was started for; empty when it was asked to
  // run now. Atraso: the seconds from that minute to the run's start (a file
  // task waits while another file job runs). Recuperada: the run caught up a
  // due minute that passed while the service was stopped.
  std::string Previsto;
  int64_t Atraso = 0;
  bool Recuperada = false;
  // Progress of the running run; a total of 0 is not known.
  uint64_t ArquivosFeitos = 0, ArquivosTotal = 0, BytesFeitos = 0, BytesTotal = 0;
  // The last off-site copy tried: where it went (or was to go), its result
  // (RESULTADO_SUCESSO or RESULTADO_FALHA; empty: none tried yet), the error
  // of a failed one and when it ended. A run that never reached the upload
  // leaves them as they were.
  std::string RemotoDestino, RemotoResultado, RemotoErro, RemotoFim;
  // The kind of the last run of a file task ("Completa", "Incremental",
  // "Diferencial"), once the run had decided it; empty for a database task,
  // a run that ended before deciding, and files of older versions.
  std::string TipoExecucao;
};

struct TEstadoServico {
  std::string Inicio;                  // when the service started; empty: no service wrote the file
  int64_t Processo = 0;                // of the running service; 0: none runs
  std::string ResumoEnviado;           // date ("yyyy-mm-dd") of the last daily summary mail
  std::vector<TEstadoTarefa> Tarefas;  // in task-store order

  const TEstadoTarefa* Tarefa(const std::string& ASecao) const;
};

// A missing file reads as an empty state.
TEstadoServico LerEstado(const std::string& AArquivo);
// Replaces the file atomically (temporary file + rename in its folder).
void GravarEstado(const std::string& AArquivo, const TEstadoServico& AEstado);
// Renews the file's modification time: the service is alive.
void RenovarEstado(const std::string& AArquivo);
// Whether a running service renewed the file within ALimite.
bool ServicoAtivo(const std::string& AArquivo, std::chrono::seconds ALimite);

}  // namespace velmarith
