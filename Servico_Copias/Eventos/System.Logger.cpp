#include "Eventos/System.Logger.h"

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

// A parameter value of structured data: '"', '\\' and ']' are escaped.
std::string ValorDados(const std::string& ATexto) {
  std::string saida;
  for (const char c : ATexto) {
    if (c == '"' || c == '\\' || c == ']') saida += '\\';
    saida += c;
  }
  return saida;
}

std::string DadosEvento(uint16_t ATipo, uint16_t AIdEvento, uint16_t ACategoria) {
  return "[evento@32473 tipo=\"" + std::to_string(ATipo) + "\" id=\"" + std::to_string(AIdEvento) +
         "\" categoria=\"" + std::to_string(ACategoria) + "\"]";
}

}  // namespace

bool RegistrarEventoTarefa(const std::string& AMensagem, const std::string& AFonte, uint16_t ATipo,
                           const std::string& ASecao, const std::string& ANomeTarefa,
                           uint16_t AIdEvento) {
  const std::string dados = DadosEvento(ATipo, AIdEvento, 0) + "[tarefa@32473 secao=\"" +
                            ValorDados(ASecao) + "\" nome=\"" + ValorDados(ANomeTarefa) + "\"]";
  return plataforma::GravarLogSistema(AFonte, SeveridadeDoTipo(ATipo), dados, AMensagem);
}

bool RegistrarEvento(const std::string& AMensagem, const std::string& /*AComputador*/,
                     const std::string& AFonte, uint16_t ATipo, uint16_t AIdEvento,
                     uint16_t ACategoria) {
  // The event id and category travel as structured data before the text; the
  // local log is the only one reached (no remote computer).
  const std::string dados = DadosEvento(ATipo, AIdEvento, ACategoria);
  return plataforma::GravarLogSistema(AFonte, SeveridadeDoTipo(ATipo), dados, AMensagem);
}

}  // namespace velmarith
