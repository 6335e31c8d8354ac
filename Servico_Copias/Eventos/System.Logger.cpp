#include "System.Logger.h"

#include "Plataforma/LogSistema.h"

namespace velmarith {
namespace {

plataforma::TSeveridade SeveridadeDoTipo(uint16_t ATipo) {
  switch (ATipo) {
    case EVENTLOG_ERROR_TYPE:
      return plataforma::TSeveridade::Erro;
    case EVENTLOG_WARNING_TYPE:
      return plataforma::TSeveridade::Aviso;
    default:
      return plataforma::TSeveridade::Informacao;
  }
}

}  // namespace

bool RegistrarEvento(const std::string& AMensagem, const std::string& /*AComputador*/,
                     const std::string& AFonte, uint16_t ATipo, uint16_t AIdEvento,
                     uint16_t ACategoria) {
  // The event id and category travel as structured data before the text; the
  // local log is the only one reached (no remote computer).
  const std::string dados = "[evento@32473 tipo=\"" + std::to_string(ATipo) + "\" id=\"" +
                            std::to_string(AIdEvento) + "\" categoria=\"" +
                            std::to_string(ACategoria) + "\"]";
  return plataforma::GravarLogSistema(AFonte, SeveridadeDoTipo(ATipo), dados, AMensagem);
}

}  // namespace velmarith
