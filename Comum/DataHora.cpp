/*
 * Reads local time from the system clock, builds dates with their day of the week, and formats
 * them into fixed-width texts through one snprintf helper.
 */
#include "Comum/DataHora.h"

#include <cstdio>
#include <ctime>

namespace velmarith {
namespace {

std::string Formatar(const char* AFormato, int a, int b, int c, int d = 0, int e = 0, int f = 0) {
  char buffer[32];
  // Each pattern reads only the arguments it names, so the unused trailing zeros are ignored.
  std::snprintf(buffer, sizeof buffer, AFormato, a, b, c, d, e, f);
  return buffer;
}

}  // namespace

TDataHora TRelogioSistema::Agora() const {
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&agora, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     local.tm_wday};
}

const TRelogioSistema& TRelogioSistema::Instancia() {
  static const TRelogioSistema relogio;
  return relogio;
}

TDataHora CriarDataHora(int AAno, int AMes, int ADia, int AHora, int AMinuto, int ASegundo) {
  std::tm tm{};
  tm.tm_year = AAno - 1900;
  tm.tm_mon = AMes - 1;
  tm.tm_mday = ADia;
  tm.tm_hour = 12;  // noon: the day of the week does not depend on DST
  tm.tm_isdst = -1;
  // mktime normalizes the copy and fills tm_wday; only that weekday is kept, and the other fields
  // go back as they were passed.
  std::mktime(&tm);
  return {AAno, AMes, ADia, AHora, AMinuto, ASegundo, tm.tm_wday};
}

int64_t DiasDesdeEpoca(int64_t AAno, int64_t AMes, int64_t ADia) {
  // Years start in March, as in DataDosDias: 1970-01-01 gives year 1969, era 4, day of year 306
  // and day of era 135080, and 584388 + 135080 - 719468 = 0.
  AAno -= AMes <= 2;
  const int64_t era = (AAno >= 0 ? AAno : AAno - 399) / 400;
  const int64_t anoDaEra = AAno - era * 400;
  const int64_t diaDoAno = (153 * (AMes + (AMes > 2 ? -3 : 9)) + 2) / 5 + ADia - 1;
  const int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
  return era * 146097 + diaDaEra - 719468;
}

std::string FormatarMarcaTempo(const TDataHora& A) {
  return Formatar("%04d%02d%02d_%02d%02d%02d", A.Ano, A.Mes, A.Dia, A.Hora, A.Minuto, A.Segundo);
}

std::string FormatarDataHora(const TDataHora& A) {
  return Formatar("%02d/%02d/%04d %02d:%02d:%02d", A.Dia, A.Mes, A.Ano, A.Hora, A.Minuto,
                  A.Segundo);
}

std::string FormatarHora(const TDataHora& A) { return Formatar("%02d:%02d", A.Hora, A.Minuto, 0); }

}  // namespace velmarith
