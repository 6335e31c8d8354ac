#pragma once
// When a task falls due: the next run of a task and whether its last due run
// was missed. A task is due on the days whose digit its dia_semana holds, in
// the minute its horario names ("hh:nn", compared as text by the scheduler:
// any other form never falls due). All times are local wall-clock times, as
// the scheduler sees them.

#include <cstdint>
#include <optional>
#include <string>

#include "Comum/DataHora.h"

namespace velmarith {

// "yyyy-mm-dd hh:nn:ss": the form times take in the state file (sorts as text).
std::string FormatarIso(const TDataHora& A);
// The inverse; nothing for an empty or malformed text.
std::optional<TDataHora> LerIso(const std::string& ATexto);

// Minutes from 1970-01-01 00:00 of the same wall clock (no time zone):
// differences between two local times, ignoring daylight-saving shifts.
int64_t MinutosCorridos(const TDataHora& A);
TDataHora DeMinutosCorridos(int64_t AMinutos);

// The first minute at or after AAPartir in which the task falls due; nothing
// when it never does (no day, or a horario the scheduler never matches).
std::optional<TDataHora> ProximaExecucao(const std::string& ADiaSemana, const std::string& AHorario,
                                         const TDataHora& AAPartir);

// The last minute at or before AAgora in which the task fell due.
std::optional<TDataHora> UltimaOcorrencia(const std::string& ADiaSemana,
                                          const std::string& AHorario, const TDataHora& AAgora);

// The task key that asks for a missed run to be caught up at the next start
// of the service ("Sim"; default "Não").
inline constexpr const char* CHAVE_RECUPERAR_PERDIDAS = "recuperar_perdidas";

// A missed run ("perdida"): the task's last due minute has passed and the
// task did not start in or after it (the machine or the service was off).
// AVistaDesde is when the service first knew the task: a task made after
// its due minute, or one the service never saw, has missed nothing.
bool TarefaPerdida(const std::string& ADiaSemana, const std::string& AHorario,
                   const std::optional<TDataHora>& AUltimoInicio,
                   const std::optional<TDataHora>& AVistaDesde, const TDataHora& AAgora);
// The due minute that TarefaPerdida finds missed; nothing when none was.
std::optional<TDataHora> ExecucaoPerdida(const std::string& ADiaSemana, const std::string& AHorario,
                                         const std::optional<TDataHora>& AUltimoInicio,
                                         const std::optional<TDataHora>& AVistaDesde,
                                         const TDataHora& AAgora);

}  // namespace velmarith
