#pragma once
// Lines for a person who started the service in a terminal: one at start
// (version, folder of the INI files, number of tasks), at stop, and at each
// run's start and end (task, result, size, time). They go to standard error
// only when it is a terminal; the system log keeps what matters otherwise.
//
// Thread safety: any thread; each line is written whole.

#include <string>

#include "Comum/EstadoTarefas.h"

namespace velmarith {

void AnunciarInicioServico(const std::string& AVersao, const std::string& APasta);
// ABancosEmExecucao: database jobs the stopping service still waits for.
void AnunciarParadaServico(int ABancosEmExecucao);
void AnunciarInicioExecucao(const TEstadoTarefa& ATarefa);
void AnunciarFimExecucao(const TEstadoTarefa& ATarefa);

// The end of a run in one line, as people read it: "DOCS: Sucesso em 1 min
// 05 s, 12.50 MB", "RUIM: Falha em 3 s: <erro>"; the off-site copy, when the
// run made one, after it.
std::string TextoFimExecucao(const TEstadoTarefa& ATarefa);

}  // namespace velmarith
