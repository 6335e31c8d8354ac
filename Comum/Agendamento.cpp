/*
 * Converts between civil dates and counts of days or minutes since 1970-01-01, reads and writes
 * the state file's time text, and finds a task's due minutes. ProximaExecucao and UltimaOcorrencia
 * turn the horario into a minute of the day. They then step one day at a time, at most eight days
 * forward or back, turning each candidate back into a date to test its weekday digit.
 * ExecucaoPerdida compares UltimaOcorrencia's answer, in whole minutes, with the current time, the
 * first-seen time and the last start; TarefaPerdida only tells whether it found one.
 */
#include "Comum/Agendamento.h"

#include <cstdio>

namespace velmarith {
namespace {

// A civil date from its days since 1970-01-01 (DiasDesdeEpoca, back).
TDataHora DataDosDias(int64_t ADias) {
  // Adding the offset that DiasDesdeEpoca subtracts makes day 0 a 1 March, so years run from March
  // to February and the leap day comes last. An era is 146097 days (400 Gregorian years), floored
  // for negative counts. Day 0 traces to era 4, year of era 369, day of year 306 and mp 10, which
  // gives 1970-01-01.
  ADias += 719468;
  const int64_t era = (ADias >= 0 ? ADias : ADias - 146096) / 146097;
  const int64_t diaDaEra = ADias - era * 146097;
  const int64_t anoDaEra =
      (diaDaEra - diaDaEra / 1460 + diaDaEra / 36524 - diaDaEra / 146096) / 365;
  const int64_t diaDoAno = diaDaEra - (365 * anoDaEra + anoDaEra / 4 - anoDaEra / 100);
  const int64_t mp = (5 * diaDoAno + 2) / 153;
  const int64_t dia = diaDoAno - (153 * mp + 2) / 5 + 1;
  const int64_t mes = mp < 10 ? mp + 3 : mp - 9;
  const int64_t ano = anoDaEra + era * 400 + (mes <= 2);
  TDataHora r;
  r.Ano = static_cast<int>(ano);
  r.Mes = static_cast<int>(mes);
  r.Dia = static_cast<int>(dia);
  // 1970-01-01 was a Thursday.
  r.DiaSemana = static_cast<int>(((ADias - 719468) % 7 + 7 + 4) % 7);
  return r;
}

// The horario's minute of the day, when the scheduler can ever match it.
std::optional<int> MinutoDoDia(const std::string& AHorario) {
  auto digito = [&](size_t i) { return AHorario[i] >= '0' && AHorario[i] <= '9'; };
  if (AHorario.size() != 5 || AHorario[2] != ':' || !digito(0) || !digito(1) || !digito(3) ||
      !digito(4))
    return std::nullopt;
  // Only exactly five characters in the form "hh:nn" pass: "7:30" or "24:00" give nothing, while
  // "07:30" gives 450.
  const int hora = (AHorario[0] - '0') * 10 + (AHorario[1] - '0');
  const int minuto = (AHorario[3] - '0') * 10 + (AHorario[4] - '0');
  if (hora > 23 || minuto > 59) return std::nullopt;
  return hora * 60 + minuto;
}

bool DiaMarcado(const std::string& ADiaSemana, int ADiaSemanaNumero) {
  // The digit may stand anywhere in the text and any other characters are ignored, so "1,3,5" and
  // "135" both mark Monday (1).
  return ADiaSemana.find(static_cast<char>('0' + ADiaSemanaNumero)) != std::string::npos;
}

}  // namespace

std::string FormatarIso(const TDataHora& A) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", A.Ano, A.Mes, A.Dia, A.Hora,
                A.Minuto, A.Segundo);
  return texto;
}

std::optional<TDataHora> LerIso(const std::string& ATexto) {
  int ano, mes, dia, hora, minuto, segundo;
  char resto;
  // The trailing %c adds a seventh conversion only when text follows the seconds, so requiring
  // exactly 6 rejects trailing text; an empty text gives EOF.
  if (std::sscanf(ATexto.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &ano, &mes, &dia, &hora, &minuto,
                  &segundo, &resto) != 6)
    return std::nullopt;
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || hora > 23 || minuto > 59 || segundo > 59)
    return std::nullopt;
  // Going through the day count fills DiaSemana and rolls a day past its month's end forward:
  // 2023-02-31 reads as 2023-03-03.
  TDataHora r = DataDosDias(DiasDesdeEpoca(ano, mes, dia));
  r.Hora = hora;
  r.Minuto = minuto;
  r.Segundo = segundo;
  return r;
}

int64_t MinutosCorridos(const TDataHora& A) {
  // Seconds are dropped: 1970-01-02 01:00:59 gives 1440 + 60 = 1500.
  return DiasDesdeEpoca(A.Ano, A.Mes, A.Dia) * 1440 + A.Hora * 60 + A.Minuto;
}

TDataHora DeMinutosCorridos(int64_t AMinutos) {
  // Floor division: minute -1 falls on day -1 with 1439 minutes left, which is 23:59 of
  // 1969-12-31; Segundo stays 0.
  const int64_t dias = (AMinutos >= 0 ? AMinutos : AMinutos - 1439) / 1440;
  TDataHora r = DataDosDias(dias);
  const int64_t minutoDoDia = AMinutos - dias * 1440;
  r.Hora = static_cast<int>(minutoDoDia / 60);
  r.Minuto = static_cast<int>(minutoDoDia % 60);
  return r;
}

std::optional<TDataHora> ProximaExecucao(const std::string& ADiaSemana, const std::string& AHorario,
                                         const TDataHora& AAPartir) {
  const auto minuto = MinutoDoDia(AHorario);
  if (!minuto) return std::nullopt;
  const int64_t inicio = MinutosCorridos(AAPartir);
  const int64_t dia = inicio / 1440;
  // Eight days, not seven: when today is the only marked day and its minute has passed, the answer
  // is a week on, at d = 7.
  for (int64_t d = 0; d <= 7; ++d) {
    const int64_t candidato = (dia + d) * 1440 + *minuto;
    // Because MinutosCorridos drops seconds, at 09:00:30 the 09:00 minute still counts as at or
    // after AAPartir.
    if (candidato < inicio) continue;
    const TDataHora data = DeMinutosCorridos(candidato);
    if (DiaMarcado(ADiaSemana, data.DiaSemana)) return data;
  }
  return std::nullopt;
}

std::optional<TDataHora> UltimaOcorrencia(const std::string& ADiaSemana,
                                          const std::string& AHorario, const TDataHora& AAgora) {
  const auto minuto = MinutoDoDia(AHorario);
  if (!minuto) return std::nullopt;
  const int64_t agora = MinutosCorridos(AAgora);
  const int64_t dia = agora / 1440;
  for (int64_t d = 0; d <= 7; ++d) {
    const int64_t candidato = (dia - d) * 1440 + *minuto;
    if (candidato > agora) continue;
    const TDataHora data = DeMinutosCorridos(candidato);
    if (DiaMarcado(ADiaSemana, data.DiaSemana)) return data;
  }
  return std::nullopt;
}

std::optional<TDataHora> ExecucaoPerdida(const std::string& ADiaSemana, const std::string& AHorario,
                                         const std::optional<TDataHora>& AUltimoInicio,
                                         const std::optional<TDataHora>& AVistaDesde,
                                         const TDataHora& AAgora) {
  const auto devida = UltimaOcorrencia(ADiaSemana, AHorario, AAgora);
  if (!devida || !AVistaDesde) return std::nullopt;
  const int64_t minutoDevido = MinutosCorridos(*devida);
  // Within its own minute the task may still start.
  if (MinutosCorridos(AAgora) <= minutoDevido) return std::nullopt;
  // A task first seen within its due minute can still have missed it; one first seen only after
  // that minute cannot.
  if (MinutosCorridos(*AVistaDesde) > minutoDevido) return std::nullopt;
  // A start in or after the due minute means that run happened; a start before it belonged to an
  // earlier due minute.
  if (AUltimoInicio && MinutosCorridos(*AUltimoInicio) >= minutoDevido) return std::nullopt;
  return devida;
}

bool TarefaPerdida(const std::string& ADiaSemana, const std::string& AHorario,
                   const std::optional<TDataHora>& AUltimoInicio,
                   const std::optional<TDataHora>& AVistaDesde, const TDataHora& AAgora) {
  return ExecucaoPerdida(ADiaSemana, AHorario, AUltimoInicio, AVistaDesde, AAgora).has_value();
}

}  // namespace velmarith
