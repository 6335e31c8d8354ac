/*
 * Turns the service state into the text format a textfile collector reads. Each gauge in
 * METRICAS_TAREFA gets a HELP and TYPE header, then one line per task that has run or runs now,
 * labelled with section and task name. The run-kind gauge comes next, with a line only for tasks
 * that have a kind, and then the service's start time. GravarMetricas writes that text to the
 * folder PastaMetricasInstalacao reads from the installation settings.
 */
#include "Estado/Metricas.h"

#include <ctime>

#include "Comum/Agendamento.h"
#include "Comum/ConfiguracaoInstalacao.h"
#include "Comum/IniFile.h"
#include "Comum/TipoExecucao.h"
#include "Plataforma/Arquivos.h"

namespace velmarith {
namespace {

// Unix time of a local time text; 0 when empty.
int64_t SegundosUnix(const std::string& ATexto) {
  // Text that does not parse, empty text included, gives 0, which the help texts read as "never".
  const auto data = LerIso(ATexto);
  if (!data) return 0;
  std::tm tm{};
  tm.tm_year = data->Ano - 1900;
  tm.tm_mon = data->Mes - 1;
  tm.tm_mday = data->Dia;
  tm.tm_hour = data->Hora;
  tm.tm_min = data->Minuto;
  tm.tm_sec = data->Segundo;
  // A tm_isdst of -1 lets mktime decide whether daylight saving applied at that local time.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime returns -1 when it cannot convert, so any negative result becomes 0.
  return t < 0 ? 0 : static_cast<int64_t>(t);
}

// Escapes the characters a label value cannot hold as they are: backslash, double quote and
// newline. For example a"b becomes a\"b.
std::string Rotulo(const std::string& AValor) {
  std::string r;
  for (char c : AValor) {
    if (c == '\\')
      r += "\\\\";
    else if (c == '"')
      r += "\\\"";
    else if (c == '\n')
      r += "\\n";
    else
      r += c;
  }
  return r;
}

// Valor is a plain function pointer, so the table's lambdas must capture nothing.
struct TMetrica {
  const char* Nome;
  const char* Ajuda;
  int64_t (*Valor)(const TEstadoTarefa&);
};

const TMetrica METRICAS_TAREFA[] = {
    {"velmarith_backup_last_success_timestamp_seconds",
     "Unix time the task last made its backup, with warnings or without (0: never).",
     [](const TEstadoTarefa& t) { return SegundosUnix(t.UltimoSucesso); }},
    {"velmarith_backup_last_result",
     "Result of the task's last run: 1 success, 0 failure, 2 backup made with warnings (files "
     "left out), 3 cancelled on request.",
     [](const TEstadoTarefa& t) -> int64_t {
       // Any result other than these three, unknown texts included, reports 0 (failure).
       return t.Resultado == RESULTADO_SUCESSO     ? 1
              : t.Resultado == RESULTADO_AVISOS    ? 2
              : t.Resultado == RESULTADO_CANCELADA ? 3
                                                   : 0;
     }},
    {"velmarith_backup_last_end_timestamp_seconds",
     "Unix time the task's last run ended (0: never).",
     [](const TEstadoTarefa& t) { return SegundosUnix(t.Fim); }},
    {"velmarith_backup_last_duration_seconds", "Duration of the task's last run.",
     [](const TEstadoTarefa& t) { return t.Duracao; }},
    {"velmarith_backup_last_size_bytes", "Size of the backup the task made last.",
     [](const TEstadoTarefa& t) { return static_cast<int64_t>(t.Tamanho); }},
    {"velmarith_backup_running", "1 while the task runs.",
     [](const TEstadoTarefa& t) { return int64_t{t.EmExecucao}; }},
};

// Only a file task's run that decided its kind has one: no line otherwise.
const TMetrica METRICA_TIPO_EXECUCAO = {
    "velmarith_backup_last_run_kind",
    "Kind of the file task's last run: 0 full, 1 incremental, 2 differential.",
    [](const TEstadoTarefa& t) -> int64_t {
      // Completa and any value the switch does not list fall through to 0.
      switch (LerTipoExecucao(t.TipoExecucao)) {
        case TTipoExecucao::Incremental:
          return 1;
        case TTipoExecucao::Diferencial:
          return 2;
        case TTipoExecucao::Completa:
          break;
      }
      return 0;
    }};

// One sample line, for example velmarith_backup_last_duration_seconds{section="X",task="Docs"} 65.
std::string LinhaMetrica(const TMetrica& AMetrica, const TEstadoTarefa& ATarefa) {
  return std::string(AMetrica.Nome) + "{section=\"" + Rotulo(ATarefa.Secao) + "\",task=\"" +
         Rotulo(ATarefa.Nome) + "\"} " + std::to_string(AMetrica.Valor(ATarefa)) + "\n";
}

// Every metric here is declared a gauge.
std::string Cabecalho(const TMetrica& AMetrica) {
  return std::string("# HELP ") + AMetrica.Nome + " " + AMetrica.Ajuda + "\n# TYPE " +
         AMetrica.Nome + " gauge\n";
}

}  // namespace

std::string TextoMetricas(const TEstadoServico& AEstado) {
  std::string texto;
  // The output is grouped by metric, and each header appears even when no task has a line under
  // it.
  for (const auto& m : METRICAS_TAREFA) {
    texto += Cabecalho(m);
    for (const auto& t : AEstado.Tarefas) {
      // Only a task that has run has a result to report.
      if (t.Resultado.empty() && !t.EmExecucao) continue;
      texto += LinhaMetrica(m, t);
    }
  }
  texto += Cabecalho(METRICA_TIPO_EXECUCAO);
  // Tasks with no kind recorded (database tasks, or a file task whose run has not decided one) get
  // no sample.
  for (const auto& t : AEstado.Tarefas)
    if (!t.TipoExecucao.empty()) texto += LinhaMetrica(METRICA_TIPO_EXECUCAO, t);
  texto +=
      "# HELP velmarith_backup_service_start_timestamp_seconds Unix time the service started.\n";
  texto += "# TYPE velmarith_backup_service_start_timestamp_seconds gauge\n";
  texto += "velmarith_backup_service_start_timestamp_seconds " +
           std::to_string(SegundosUnix(AEstado.Inicio)) + "\n";
  return texto;
}

std::string PastaMetricasInstalacao() {
  try {
    // A missing key gives the default "", which means no metrics. Any exception reading the file
    // also gives empty.
    return TIniFile(ArquivoInstalacao("instalacao.ini")).ReadString("METRICAS", "pasta", "");
  } catch (const std::exception&) {
    return {};
  }
}

void GravarMetricas(const std::string& APasta, const TEstadoServico& AEstado) {
  // The collector runs as another account: everyone may read the file.
  plataforma::GravarArquivoEmPasta(APasta, ARQUIVO_METRICAS, TextoMetricas(AEstado), 0644);
}

}  // namespace velmarith
