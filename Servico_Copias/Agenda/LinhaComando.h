#pragma once
// The service program's command line for people and scripts:
//   /EXECUTAR <section or task name>  runs one task now and waits for its
//     end (a live progress line when standard error is a terminal, the final
//     line on standard output); exit status SAIDA_SUCESSO, SAIDA_FALHA, or
//     SAIDA_TAREFA_COM_PROBLEMA for a backup made with warnings.
//     When the service runs on the same folder the run is asked of it
//     (executar.ini) and followed through the state file, so a task never
//     runs twice at once; else it runs in this process, which writes the
//     state file and the metrics as the service would.
// /ESTADO is ConsultaEstado.h.
//   /CANCELAR <section or task name>  ends the task's running run (the
//     service's, or that of an /EXECUTAR in another process), or takes it
//     out of the queue when it waits there, and waits for the run's end.
//     Exit status: 0 cancelled (or taken out of the queue); 3 the task is
//     not running nor waiting, nothing was asked; 1 otherwise (unknown task,
//     the run ended some other way, or no answer within two minutes).

#include <string>

#include "Comum/DataHora.h"

namespace velmarith {

// APasta: the folder of the INI files, ending with "/".
int ExecutarPelaLinhaComando(const std::string& APasta, const std::string& ATarefa,
                             const TRelogio& ARelogio);
int CancelarPelaLinhaComando(const std::string& APasta, const std::string& ATarefa,
                             const TRelogio& ARelogio);

inline constexpr int SAIDA_NADA_A_CANCELAR = 3;

}  // namespace velmarith
