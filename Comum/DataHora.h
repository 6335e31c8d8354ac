#pragma once
// Local calendar time as the system uses it, and the clock it comes from.
// The clock is an interface so that tests can set the time.

#include <cstdint>
#include <mutex>
#include <string>

namespace velmarith {

struct TDataHora {
  int Ano = 1970, Mes = 1, Dia = 1;
  int Hora = 0, Minuto = 0, Segundo = 0;
  int DiaSemana = 4;  // 0 Sunday .. 6 Saturday

  bool MesmaData(const TDataHora& AOutra) const {
    return Ano == AOutra.Ano && Mes == AOutra.Mes && Dia == AOutra.Dia;
  }
};

class TRelogio {
 public:
  virtual ~TRelogio() = default;
  virtual TDataHora Agora() const = 0;
};

// The system's local time.
class TRelogioSistema final : public TRelogio {
 public:
  TDataHora Agora() const override;
  static const TRelogioSistema& Instancia();
};

// A clock the caller sets; tests use it. It may be set on one thread while
// jobs read it on others.
class TRelogioFixo final : public TRelogio {
 public:
  explicit TRelogioFixo(TDataHora AValor) : FValor(AValor) {}
  TDataHora Agora() const override {
    std::lock_guard trava(FMutex);
    return FValor;
  }
  void Definir(TDataHora AValor) {
    std::lock_guard trava(FMutex);
    FValor = AValor;
  }

 private:
  mutable std::mutex FMutex;
  TDataHora FValor;
};

// Builds a TDataHora with the day of the week filled in.
TDataHora CriarDataHora(int AAno, int AMes, int ADia, int AHora = 0, int AMinuto = 0,
                        int ASegundo = 0);

// Days from 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DiasDesdeEpoca(int64_t AAno, int64_t AMes, int64_t ADia);

std::string FormatarMarcaTempo(const TDataHora& A);  // yyyymmdd_hhnnss
std::string FormatarDataHora(const TDataHora& A);    // dd/mm/yyyy hh:nn:ss
std::string FormatarHora(const TDataHora& A);        // hh:nn

}  // namespace velmarith
