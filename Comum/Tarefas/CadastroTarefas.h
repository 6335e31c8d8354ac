#pragma once
// The task store as the manager's main window and the command line see it:
// the task list, one task found by name or section, its history, removing a
// task with its history, the general settings. No widgets: the main window
// fills its grids from these, Tarefas_Copias prints them. Every function
// opens its file, does its work and closes it; failures raise EvmErro.

#include <string>
#include <vector>

namespace velmarith {

struct TLinhaTarefa {
  std::string Id, NomeTarefa, Tipo;
  std::string Servidor, Porta, Banco;  // a database task's connection, for its messages
};

struct TLinhaHistorico {
  std::string DataHora, Destino, Tamanho;
  // The kind of a file task's run ("Completa", "Incremental", "Diferencial");
  // empty for a database task's entry and entries of older versions.
  std::string TipoExecucao;
  // False when the copy is known to be gone (rotation deleted it); a copy
  // this user may not look at counts as there.
  bool Existe = true;
};

// The task sections of tarefas.ini in file order, without "IDENTIFICACAO".
std::vector<TLinhaTarefa> ListarTarefas(const std::string& ADiretorio);

// The section of the task that ATarefa names: its section name (without
// regard to case), else its nome_tarefa (typed letters taken in upper case,
// as the editors enter them). Raises "Tarefa não encontrada: ..." when none,
// and names the sections when several tasks carry the name.
std::string LocalizarTarefa(const std::string& ADiretorio, const std::string& ATarefa);

// The days a stored day list names, one per line ("\r\n"), Sunday first.
std::string DescreverDiasSemana(const std::string& AValor);

// The task's history entries, newest first (by data_hora; entries of one
// moment, or whose date cannot be read, latest in the file first).
std::vector<TLinhaHistorico> ListarHistorico(const std::string& ADiretorio,
                                             const std::string& ASecao);

// Erases every history entry of the task; nothing else changes.
void LimparHistorico(const std::string& ADiretorio, const std::string& ASecao);

// Erases the task's history, then its section.
void RemoverTarefa(const std::string& ADiretorio, const std::string& ASecao);

// Section DADOS of config.ini.
struct TConfiguracao {
  std::string Identificacao, Destinatarios;
  // "hh:nn" of the daily summary mail; empty: none. Written only when set or
  // already in the file, so a file without it stays as it was.
  std::string ResumoDiario;
  bool Completa() const { return !Identificacao.empty() && !Destinatarios.empty(); }
};

TConfiguracao LerConfiguracao(const std::string& ADiretorio);

// The name as the editors' name box enters it: letters in upper case
// (Windows-1252's letters, accented ones included).
std::string NomeTarefaMaiusculo(const std::string& ANome);

}  // namespace velmarith
