#pragma once
// The service program's command line for people and scripts:
//   /EXECUTAR <section or task name>  runs one task now and waits for its
//     end (progress on a terminal); exit status 0 on success, 1 otherwise.
//     When the service runs on the same folder the run is asked of it
//     (executar.ini) and followed through the state file, so a task never
//     runs twice at once; else it runs in this process.
//   /ESTADO  prints every task's state.

#include <string>

#include "Comum/DataHora.h"

namespace velmarith {

// APasta: the folder of the INI files, ending with "/".
int ExecutarPelaLinhaComando(const std::string& APasta, const std::string& ATarefa,
                             const TRelogio& ARelogio);
int MostrarEstado(const std::string& APasta, const TRelogio& ARelogio);

}  // namespace velmarith
