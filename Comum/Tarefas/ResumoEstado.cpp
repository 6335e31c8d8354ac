/*
 * Builds one display line per section of the task store, in the store's order. It reads the state
 * file and the task INI once, then takes each section's name, type, day and time from the INI.
 * When the state file has an entry for that section, it joins the last run, progress, delay and
 * off-site copy. The next run comes from the service's recorded value while that has not passed,
 * otherwise from the schedule. DataHoraDoIso turns the state file's ISO stamps into display text,
 * cut to "dd/mm/yyyy hh:nn" when seconds are not wanted.
 */
#include "Comum/Tarefas/ResumoEstado.h"

#include <algorithm>
#include <cstdio>

#include "Comum/Agendamento.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/ChavesTarefa.h"
#include "Comum/TextoTamanho.h"

namespace velmarith {
namespace {

std::string DataHoraDoIso(const std::string& AIso, bool ASegundos) {
  const auto data = LerIso(AIso);
  // An empty or unreadable ISO stamp gives empty text, which every field below treats as "none".
  if (!data) return {};
  const std::string texto = FormatarDataHora(*data);
  return ASegundos ? texto : texto.substr(0, 16);
}

}  // namespace

std::string TextoAtraso(int64_t ASegundos, const std::string& APrevisto, bool ARecuperada) {
  const std::string previsto = DataHoraDoIso(APrevisto, false);
  // For example, a run 45 s late that was not recovered gives empty text, while a recovered run 30
  // s late gives "30 s após ...". With no readable due minute the result is empty even for a
  // recovered run.
  if (previsto.empty() || (ASegundos < 60 && !ARecuperada)) return {};
  return TextoDuracao(ASegundos) + " após o horário previsto (" + previsto + ")";
}

std::string TextoDuracao(int64_t ASegundos) {
  char texto[48];
  // For example, 3725 gives "1 h 02 min" (3725/3600 = 1, 125/60 = 2) and drops the seconds, and 65
  // gives "1 min 05 s". Anything under 60, negatives included, falls to the plain seconds branch.
  if (ASegundos >= 3600)
    std::snprintf(texto, sizeof texto, "%lld h %02lld min",
                  static_cast<long long>(ASegundos / 3600),
                  static_cast<long long>(ASegundos % 3600 / 60));
  else if (ASegundos >= 60)
    std::snprintf(texto, sizeof texto, "%lld min %02lld s", static_cast<long long>(ASegundos / 60),
                  static_cast<long long>(ASegundos % 60));
  else
    std::snprintf(texto, sizeof texto, "%lld s", static_cast<long long>(ASegundos));
  return texto;
}

std::vector<TLinhaEstado> MontarLinhasEstado(const std::string& APasta, const TDataHora& AAgora) {
  const TEstadoServico estado = LerEstado(APasta + ARQUIVO_ESTADO);
  const TIniFile tarefas(APasta + ARQUIVO_TAREFAS);
  std::vector<TLinhaEstado> linhas;
  for (const TSecaoIni& secao : tarefas.Secoes()) {
    TLinhaEstado l;
    l.Secao = secao.Nome();
    l.Nome = secao.ReadString(CHAVE_NOME_TAREFA.Nome, CHAVE_NOME_TAREFA.Padrao);
    l.Tipo = secao.ReadString(CHAVE_TIPO.Nome, CHAVE_TIPO.Padrao);
    const std::string dia = secao.ReadString(CHAVE_DIA_SEMANA.Nome, CHAVE_DIA_SEMANA.Padrao);
    const std::string horario = secao.ReadString(CHAVE_HORARIO.Nome, HORARIO_PADRAO_SERVICO);
    const TEstadoTarefa* t = estado.Tarefa(l.Secao);
    if (t != nullptr) {
      l.UltimaExecucao = DataHoraDoIso(t->Inicio, true);
      // Running outranks waiting, which outranks the recorded result.
      l.Resultado = t->EmExecucao ? "Em execução" : t->Aguardando ? "Aguardando" : t->Resultado;
      l.Etapa = t->Etapa;
      l.Atraso = TextoAtraso(t->Atraso, t->Previsto, t->Recuperada);
      if (t->Recuperada) l.Recuperada = DataHoraDoIso(t->Previsto, false);
      // A running task is not flagged as failed, even when its previous run failed.
      l.Falhou = !t->EmExecucao && t->Resultado == RESULTADO_FALHA;
      l.Erro = t->Resultado == RESULTADO_AVISOS ? t->Avisos : t->Erro;
      // A size is shown only for a run that succeeded, with or without warnings.
      if (t->Resultado == RESULTADO_SUCESSO || t->Resultado == RESULTADO_AVISOS)
        l.Tamanho = TextoMegabytes(t->Tamanho);
      if (!t->Resultado.empty()) l.Duracao = TextoDuracao(t->Duracao);
      l.Verificacao = t->Verificacao;
      if (!t->RemotoResultado.empty()) {
        l.Remoto = t->RemotoResultado + " em " + DataHoraDoIso(t->RemotoFim, true) + ": " +
                   t->RemotoDestino;
        if (!t->RemotoErro.empty()) l.Remoto += ": " + t->RemotoErro;
      }
      l.EmExecucao = t->EmExecucao;
      if (t->EmExecucao) {
        // Bytes are preferred over files, and the percentage is capped at 100: with no byte total,
        // 3 of 10 files gives 30. With neither total known, the value stays at -1.
        if (t->BytesTotal > 0)
          l.Percentual =
              static_cast<int>(std::min<uint64_t>(100, t->BytesFeitos * 100 / t->BytesTotal));
        else if (t->ArquivosTotal > 0)
          l.Percentual =
              static_cast<int>(std::min<uint64_t>(100, t->ArquivosFeitos * 100 / t->ArquivosTotal));
        if (t->ArquivosTotal > 0)
          l.Andamento = std::to_string(t->ArquivosFeitos) + " de " +
                        std::to_string(t->ArquivosTotal) + " arquivos, " +
                        TextoMegabytes(t->BytesFeitos) + " de " + TextoMegabytes(t->BytesTotal);
      }
    }
    // The next run as the schedule has it, whether or not the service runs.
    // The service's own figure while it is current; else the schedule's.
    const auto registrada = t != nullptr ? LerIso(t->Proxima) : std::nullopt;
    // The comparison is by whole minutes, so a recorded run due in the current minute still counts
    // as current.
    if (registrada && MinutosCorridos(*registrada) >= MinutosCorridos(AAgora)) {
      l.Proxima = FormatarDataHora(*registrada).substr(0, 16);
      l.ProximaIso = FormatarIso(*registrada);
    } else if (const auto proxima = ProximaExecucao(dia, horario, AAgora)) {
      l.Proxima = FormatarDataHora(*proxima).substr(0, 16);
      l.ProximaIso = FormatarIso(*proxima);
    }
    // Only a task the state file knows, and that is neither running nor waiting, can be marked as
    // missed.
    l.Perdida = t != nullptr && !t->EmExecucao && !t->Aguardando &&
                TarefaPerdida(dia, horario, LerIso(t->Inicio), LerIso(t->VistaDesde), AAgora);
    linhas.push_back(std::move(l));
  }
  return linhas;
}

}  // namespace velmarith
