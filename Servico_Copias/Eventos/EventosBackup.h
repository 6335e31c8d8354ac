#pragma once
// Backup events: runs one list of event texts ("START_SERVICE,name",
// "STOP_SERVICE,name", "EXEC,command line", "TERMINATE,image name") in order.
// The first failure ends the list and goes to the caller.

#include <functional>
#include <string>
#include <vector>

#include "Plataforma/ControleServicos.h"

namespace velmarith {

class TCancelamento;

void ExecutarEventos(const std::vector<std::string>& AEventos);
// Called on the running thread with each event's text before it runs.
using TAoIniciarEvento = std::function<void(const std::string& AEvento)>;
// The same, with the service control chosen by AOpcoes instead of by the
// running system, and AAoIniciar (when given) told of each event. A
// cancelled run (ACancelamento, when given) runs no further event, ends a
// running EXEC command and raises ETarefaCancelada.
void ExecutarEventos(const std::vector<std::string>& AEventos,
                     const plataforma::TOpcoesControleServicos& AOpcoes,
                     const TAoIniciarEvento& AAoIniciar = {},
                     const TCancelamento* ACancelamento = nullptr);

}  // namespace velmarith
