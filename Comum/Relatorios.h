#pragma once
// The reports the service mails besides failures, and where they are asked
// for: a mail after each successful run of a task that wants one, and one
// summary of every task a day.

#include <string>

namespace velmarith {

// In a task's section: "Sim" mails the task's successful runs too; any other
// value or none, only its failures.
inline constexpr const char* CHAVE_EMAIL_SUCESSO = "email_sucesso";

// In config.ini, section DADOS: the time of day ("hh:nn") of the daily
// summary mail; empty or any other form: no summary.
inline constexpr const char* CHAVE_RESUMO_DIARIO = "resumo_diario";

// Whether AHorario is "hh:nn" with an hour below 24 and a minute below 60.
bool HorarioResumoValido(const std::string& AHorario);

}  // namespace velmarith
