#pragma once
// Backup events: runs one list of event texts ("START_SERVICE,name",
// "STOP_SERVICE,name", "EXEC,command line", "TERMINATE,image name") in order.
// The first failure ends the list and goes to the caller.

#include <string>
#include <vector>

#include "Plataforma/ControleServicos.h"

namespace velmarith {

void ExecutarEventos(const std::vector<std::string>& AEventos);
// The same, with the service control chosen by AOpcoes instead of by the
// running system.
void ExecutarEventos(const std::vector<std::string>& AEventos,
                     const plataforma::TOpcoesControleServicos& AOpcoes);

}  // namespace velmarith
