#pragma once
// The command line of Tarefas_Copias: one command, its task (name or
// section), and the task's keys as CHAVE=VALOR, each key named as it is
// stored in tarefas.ini. Passwords never travel on the command line: a
// password key may only be given as "-", which reads it from the terminal
// without echo (or one line of standard input). With --ini the keys come as
// an INI section on standard input (passwords scrambled, as stored).

#include <string>
#include <utility>
#include <vector>

namespace velmarith {

enum class TComando {
  Ajuda,
  Listar,
  Mostrar,
  Incluir,
  Alterar,
  Remover,
  Historico,
  Embaralhar,
  TestarBanco,
  TestarRemoto,
  TestarEmail,
};

struct TArgumentosTarefas {
  TComando Comando = TComando::Ajuda;
  std::string Tarefa;  // name or section; incluir: "banco" or "arquivo"
  std::vector<std::pair<std::string, std::string>> Valores;  // in the order given
  bool LerIni = false;                                       // --ini
  bool SemConexao = false;                                   // --sem-conexao
  std::string Destinatarios;                                 // testar-email
};

// Raises EvmErro with the reason when the line is not understood (exit 2).
TArgumentosTarefas LerArgumentos(const std::vector<std::string>& AArgumentos);

// Whether AChave holds a password (stored scrambled).
bool ChaveSenha(const std::string& AChave);
// Whether AChave is a key of a task that may be given ("tipo" is not: the
// kind comes with incluir).
bool ChaveConhecida(const std::string& AChave);

extern const char* const USO_TAREFAS;

}  // namespace velmarith
