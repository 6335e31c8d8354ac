#pragma once
// The bodies of the service's report mails (HTML, every text escaped): the
// mail of a successful run and the daily summary of every task.

#include <string>
#include <vector>

#include "Comum/EstadoTarefas.h"
#include "Comum/Tarefas/ResumoEstado.h"

namespace velmarith {

// AIdentificacao, then what the run did: task, start and end, size, what was
// verified; for a run "com avisos", the warnings too.
std::string CorpoEmailSucesso(const std::string& AIdentificacao, const TEstadoTarefa& ATarefa);

// AIdentificacao, then one table row per task (last run, result with the
// error of a failed one, size, next run) and the list of missed tasks.
// AQuando is the summary's own date and time, "dd/mm/yyyy hh:nn".
std::string CorpoResumoDiario(const std::string& AIdentificacao,
                              const std::vector<TLinhaEstado>& ALinhas, const std::string& AQuando);

}  // namespace velmarith
