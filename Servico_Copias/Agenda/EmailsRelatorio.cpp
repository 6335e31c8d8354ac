/*
 * Builds the HTML bodies of the service's report mails by concatenation, passing every text from
 * task state through EscaparHtml before it joins the markup. The success mail covers one run. The
 * daily summary puts each TLinhaEstado in a table row, then lists missed, recovered and delayed
 * tasks under their own headings.
 */
#include "Agenda/EmailsRelatorio.h"

#include "Comum/Agendamento.h"
#include "Comum/MensagemEmail.h"
#include "Comum/TextoTamanho.h"

namespace velmarith {
namespace {

// A stored time that LerIso cannot read is shown as stored rather than dropped.
std::string DataHoraDoIso(const std::string& AIso) {
  const auto data = LerIso(AIso);
  return data ? FormatarDataHora(*data) : AIso;
}

std::string Celula(const std::string& ATexto) { return "<td>" + EscaparHtml(ATexto) + "</td>"; }

}  // namespace

std::string CorpoEmailSucesso(const std::string& AIdentificacao, const TEstadoTarefa& ATarefa) {
  // A run with warnings gets the same mail, with different wording and its warnings at the end.
  const bool avisos = ATarefa.Resultado == RESULTADO_AVISOS;
  std::string corpo = EscaparHtml(AIdentificacao) + "<br><br>Backup executado " +
                      (avisos ? "com avisos: " : "com sucesso: ") + EscaparHtml(ATarefa.Nome) +
                      " (" + EscaparHtml(ATarefa.Secao) + ")<br>" +
                      "Iniciado: " + EscaparHtml(DataHoraDoIso(ATarefa.Inicio)) +
                      ", Finalizado: " + EscaparHtml(DataHoraDoIso(ATarefa.Fim)) +
                      ", Duração: " + EscaparHtml(TextoDuracao(ATarefa.Duracao)) +
                      "<br>Tamanho: " + EscaparHtml(TextoMegabytes(ATarefa.Tamanho));
  if (!ATarefa.Verificacao.empty()) corpo += "<br>Verificado: " + EscaparHtml(ATarefa.Verificacao);
  if (avisos) corpo += "<br>Avisos: " + EscaparHtml(ATarefa.Avisos);
  return corpo;
}

std::string CorpoResumoDiario(const std::string& AIdentificacao,
                              const std::vector<TLinhaEstado>& ALinhas,
                              const std::string& AQuando) {
  std::string corpo = EscaparHtml(AIdentificacao) + "<br><br>Resumo diário dos backups em " +
                      EscaparHtml(AQuando) + "<br><br>";
  // With no tasks, the body ends after the heading, with no empty table.
  if (ALinhas.empty()) return corpo + "Nenhuma tarefa cadastrada.";
  corpo +=
      "<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\"><tr><th>Tarefa</th>"
      "<th>Última execução</th><th>Resultado</th><th>Tamanho</th><th>Duração</th>"
      "<th>Próxima execução</th></tr>";
  std::string perdidas, recuperadas, atrasadas;
  for (const auto& l : ALinhas) {
    std::string resultado = l.Resultado.empty() ? "Nunca executada" : l.Resultado;
    // The error is added only for failed runs and runs with warnings, and only when one is
    // recorded.
    if ((l.Falhou || l.Resultado == RESULTADO_AVISOS) && !l.Erro.empty())
      resultado += ": " + l.Erro;
    if (l.Perdida) resultado += " (perdida)";
    if (!l.Recuperada.empty()) resultado += " (recuperada)";
    corpo += "<tr>" + Celula(l.Nome) + Celula(l.UltimaExecucao) + Celula(resultado) +
             Celula(l.Tamanho) + Celula(l.Duracao) + Celula(l.Proxima) + "</tr>";
    if (l.Perdida) perdidas += "<li>" + EscaparHtml(l.Nome) + "</li>";
    // A recovered task is listed there and not also as delayed; each of the three lists prints
    // only when it has an entry.
    if (!l.Recuperada.empty())
      recuperadas += "<li>" + EscaparHtml(l.Nome + ": execução de " + l.Recuperada) + "</li>";
    else if (!l.Atraso.empty())
      atrasadas += "<li>" + EscaparHtml(l.Nome + ": " + l.Atraso) + "</li>";
  }
  corpo += "</table>";
  if (!perdidas.empty())
    corpo += "<br>Tarefas perdidas (não executadas no último horário previsto):<ul>" + perdidas +
             "</ul>";
  if (!recuperadas.empty())
    corpo += "<br>Execuções perdidas com o serviço parado e recuperadas ao iniciá-lo:<ul>" +
             recuperadas + "</ul>";
  if (!atrasadas.empty())
    corpo += "<br>Tarefas iniciadas com atraso (aguardaram outro backup de arquivos):<ul>" +
             atrasadas + "</ul>";
  return corpo;
}

}  // namespace velmarith
