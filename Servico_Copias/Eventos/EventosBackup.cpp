/*
 * Turns each event text into a kind and an argument, then runs it against one service manager that
 * is opened for the whole list. An event starts or stops a named service, runs a command line, or
 * ends a process by image name. Before each event, ExecutarEventos checks for cancellation and
 * calls the callback, then parses and runs the event. A parse error, an unknown kind or a failed
 * action propagates and skips the remaining events.
 */
#include "Eventos/EventosBackup.h"

#include "Comum/Cancelamento.h"
#include "Comum/ListaTexto.h"
#include "Comum/untServiceManager.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

struct TEvento {
  std::string Tipo;
  std::string Argumento;
};

// "KIND,argument". The argument is everything after the kind's comma: a path
// or a name holding a comma stays whole instead of being cut short, which
// would run or end a different program.
TEvento LerEvento(const std::string& ATexto) {
  const std::vector<std::string> partes = LerListaTexto(ATexto, ',');
  if (partes.size() < 2)
    throw EvmErro("Evento inválido, sem a vírgula entre o tipo e o argumento: \"" + ATexto + "\"");
  TEvento evento{partes[0], partes[1]};
  // The argument is taken again as the whole rest of the text only when the split gave more than
  // two parts and the text begins with the kind and its comma: "EXEC,a,b" keeps "a,b" rather than
  // "a".
  if (partes.size() > 2 && ATexto.compare(0, evento.Tipo.size() + 1, evento.Tipo + ",") == 0)
    evento.Argumento = ATexto.substr(evento.Tipo.size() + 1);
  return evento;
}

void ExecutarEvento(TServiceManager& AManager, const TEvento& AEvento,
                    const TCancelamento* ACancelamento) {
  // Kinds are matched exactly, case included. A service is started only when stopped and stopped
  // only when running, so a service in any other state is left untouched.
  if (AEvento.Tipo == "START_SERVICE") {
    TServiceInfo& servico = AManager.GetServiceByName(AEvento.Argumento);
    if (servico.State() == TServiceState::ssStopped) servico.ServiceStart(true);
  } else if (AEvento.Tipo == "STOP_SERVICE") {
    TServiceInfo& servico = AManager.GetServiceByName(AEvento.Argumento);
    if (servico.State() == TServiceState::ssRunning) servico.ServiceStop(true);
  } else if (AEvento.Tipo == "EXEC") {
    TvmUtil::ExecutarProcesso(AEvento.Argumento, ACancelamento);
  } else if (AEvento.Tipo == "TERMINATE") {
    TvmUtil::FinalizarProcesso(AEvento.Argumento);
  } else {
    throw EvmErro("Evento desconhecido");
  }
}

}  // namespace

void ExecutarEventos(const std::vector<std::string>& AEventos) {
  ExecutarEventos(AEventos, plataforma::TOpcoesControleServicos{});
}

void ExecutarEventos(const std::vector<std::string>& AEventos,
                     const plataforma::TOpcoesControleServicos& AOpcoes,
                     const TAoIniciarEvento& AAoIniciar, const TCancelamento* ACancelamento) {
  // An empty list returns before any service manager is created.
  if (AEventos.empty()) return;
  TServiceManager manager(AOpcoes);
  manager.SetActive(true);
  for (const auto& texto : AEventos) {
    VerificarCancelamento(ACancelamento);
    if (AAoIniciar) AAoIniciar(texto);
    ExecutarEvento(manager, LerEvento(texto), ACancelamento);
  }
}

}  // namespace velmarith
