#pragma once
// The state of every task as people read it: one line per task of the task
// store, in its order, joined with what the service recorded (estado.ini).
// The manager's task list, the command line's state listing and the daily
// summary mail all show these lines.

#include <string>
#include <vector>

#include "Comum/DataHora.h"

namespace velmarith {

struct TLinhaEstado {
  std::string Secao, Nome;
  std::string Tipo;            // tipo of the task store
  std::string UltimaExecucao;  // "dd/mm/yyyy hh:nn:ss" of the last start; empty: never
  // "Sucesso", "Com avisos", "Falha", "Em execução", "Aguardando" (due,
  // behind another file job) or empty (never ran)
  std::string Resultado;
  std::string Erro;        // of the last failed run; the warnings of one "com avisos"
  std::string Tamanho;     // "12,5 MB" style size text of the last backup; empty: none
  std::string Duracao;     // "1 min 05 s"; empty: none
  std::string Proxima;     // "dd/mm/yyyy hh:nn"; empty: never due
  std::string ProximaIso;  // the same, "yyyy-mm-dd hh:nn:ss"
  std::string Verificacao;
  bool Falhou = false, Perdida = false, EmExecucao = false;
  int Percentual = -1;    // of a running task; -1: not known
  std::string Andamento;  // "3 de 10 arquivos, 1,2 MB de 5 MB" while it runs
  std::string Etapa;      // "executando evento EXEC,..." while it runs one
  // The last run started after its due minute: "2 min 05 s após o horário
  // previsto (14/12/2026 10:01)"; empty when it started in its minute.
  std::string Atraso;
  // The last run caught up a due minute missed while the service was
  // stopped: that minute, "dd/mm/yyyy hh:nn"; empty otherwise.
  std::string Recuperada;
  // The last off-site copy tried: "Sucesso em 16/12/2026 23:31:02: <where it
  // lies>", "Falha em ...: <destination>: <error>"; empty: none tried.
  std::string Remoto;
};

// APasta: the folder of tarefas.ini and estado.ini, ending with "/".
std::vector<TLinhaEstado> MontarLinhasEstado(const std::string& APasta, const TDataHora& AAgora);

// How late a run started: "2 min 05 s após o horário previsto (14/12/2026
// 10:01)", from the seconds between its due minute (APrevisto, as the state
// file holds it) and its start. Empty for a run that started in its minute
// or had no due minute; a run that caught up a missed one is always late.
std::string TextoAtraso(int64_t ASegundos, const std::string& APrevisto, bool ARecuperada);

std::string TextoDuracao(int64_t ASegundos);

}  // namespace velmarith
