#pragma once
// The service's metrics in the text exposition format that a node exporter's
// textfile collector reads: per task the time of the last successful backup,
// the result, duration and size of the last run and whether it runs now, the
// kind of a file task's last run, and the service's own start time. Times
// are Unix seconds.

#include <string>

#include "Comum/EstadoTarefas.h"

namespace velmarith {

inline constexpr const char* ARQUIVO_METRICAS = "velmarith_backup.prom";

std::string TextoMetricas(const TEstadoServico& AEstado);
// Writes ARQUIVO_METRICAS in APasta atomically (a hidden temporary file in
// the same folder, renamed): the collector never reads half a file. The
// folder may belong to another account: a link of that name is replaced,
// never followed, and a folder others may write to is refused (EvmErro).
void GravarMetricas(const std::string& APasta, const TEstadoServico& AEstado);

// The metrics folder the installation settings name (instalacao.ini,
// [METRICAS] pasta); empty: no metrics, also when the file cannot be read.
// Every writer of the state writes the metrics of this folder too.
std::string PastaMetricasInstalacao();

}  // namespace velmarith
