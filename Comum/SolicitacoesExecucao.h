#pragma once
// Requests to run a task now, or to cancel its run: the manager (or the command line) writes the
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

// Requests to cancel a task's run, the same way: cancelar.ini, taken whole
// by the service's next pass (or by the program that runs the task from the
// command line, which looks at it every half second) and removed.
inline constexpr const char* ARQUIVO_CANCELAMENTOS = "cancelar.ini";
void SolicitarCancelamento(const std::string& APasta, const std::string& ASecao,
                           const std::string& AQuando);
std::vector<std::string> ConsumirCancelamentos(const std::string& APasta);
bool CancelamentoSolicitado(const std::string& APasta, const std::string& ASecao);

}  // namespace velmarith
