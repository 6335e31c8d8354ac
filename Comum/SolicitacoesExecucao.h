#pragma once
// Requests to run a task now: the manager (or the command line) writes the
// task's section into executar.ini beside the task store; the service takes
// the whole file on its next tick and removes it. Both sides hold the
// folder's write lock, so a request written while the service takes the file
// is neither lost nor taken twice.

#include <string>
#include <vector>

namespace velmarith {

inline constexpr const char* ARQUIVO_SOLICITACOES = "executar.ini";

// APasta ends with "/". ASecao is the task's section in tarefas.ini.
void SolicitarExecucao(const std::string& APasta, const std::string& ASecao,
                       const std::string& AQuando);
// The sections asked for since the last call, in the order asked; the file
// is removed.
std::vector<std::string> ConsumirSolicitacoes(const std::string& APasta);
// Whether a request for ASecao waits to be taken.
bool ExecucaoSolicitada(const std::string& APasta, const std::string& ASecao);

}  // namespace velmarith
