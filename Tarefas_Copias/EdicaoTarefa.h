#pragma once
// Adding and changing a task from stored values, as the task editors would
// save it: the values given are laid over the section's own (a new task has
// none), read into the editors' typed task, checked with the editors' checks
// (Comum/Tarefas/ValidacaoTarefa) and the task name checked against the
// other tasks, then the whole section is written in one atomic write, in the
// editors' key order. Nothing is written when a check fails (EvmErro).

#include <functional>
#include <string>

#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/Tarefas/TestesConexao.h"

namespace velmarith {

struct TEdicaoTarefa {
  std::string Secao;  // empty: a new task, whose section is a new GUID
  std::string Tipo;   // a new task's kind: TIPO_BANCO_DADOS or TIPO_ARQUIVO
  // Stored forms (passwords scrambled, lists as list text), in the order
  // given; a later value of a key wins.
  TValoresSecao Valores;
  // Called before writing a database task whose connection keys were given,
  // as the editor stores only a connection that opened; may raise.
  std::function<void(const TParametrosConexao&)> TestarConexao;
};

// The task as the editor would hold it after the values were typed in: the
// given values' text checked, nothing else, nothing written.
struct TTarefaEditada {
  std::string Secao;
  bool Banco = true;  // which of the two below
  TDadosTarefaBanco TarefaBanco;
  TDadosTarefaArquivo TarefaArquivo;
  bool ConexaoDada = false;  // a connection key was among the values
  const TDestinoRemoto& Remoto() const { return Banco ? TarefaBanco.Remoto : TarefaArquivo.Remoto; }
};
TTarefaEditada LerEdicao(const std::string& ADiretorio, const TEdicaoTarefa& AEdicao);

// Reads, checks and writes the task into tarefas.ini of ADiretorio; returns
// its section.
std::string GravarEdicao(const std::string& ADiretorio, const TEdicaoTarefa& AEdicao);

// The connection settings of a database task as the connect dialog takes
// them (an empty or odd port: 3306).
TParametrosConexao ParametrosConexao(const TDadosTarefaBanco& ATarefa);

}  // namespace velmarith
