#pragma once
// The kind of a file task's run, as tarefas.ini, the history, the state file
// and the copies' manifests write it. Completa copies everything;
// Incremental what changed since the run before (of any kind); Diferencial
// what changed since the last full run.

#include <string>

namespace velmarith {

enum class TTipoExecucao { Completa, Incremental, Diferencial };

inline constexpr const char* EXECUCAO_COMPLETA = "Completa";
inline constexpr const char* EXECUCAO_INCREMENTAL = "Incremental";
inline constexpr const char* EXECUCAO_DIFERENCIAL = "Diferencial";

// Exact, as stored; an unknown value reads as Completa (nothing is left out
// of a copy).
inline TTipoExecucao LerTipoExecucao(const std::string& AValor) {
  if (AValor == EXECUCAO_INCREMENTAL) return TTipoExecucao::Incremental;
  if (AValor == EXECUCAO_DIFERENCIAL) return TTipoExecucao::Diferencial;
  return TTipoExecucao::Completa;
}

inline const char* EscreverTipoExecucao(TTipoExecucao ATipo) {
  switch (ATipo) {
    case TTipoExecucao::Incremental:
      return EXECUCAO_INCREMENTAL;
    case TTipoExecucao::Diferencial:
      return EXECUCAO_DIFERENCIAL;
    case TTipoExecucao::Completa:
      break;
  }
  return EXECUCAO_COMPLETA;
}

}  // namespace velmarith
