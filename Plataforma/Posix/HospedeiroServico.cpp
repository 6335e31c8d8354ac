// Serving in the foreground until SIGTERM or SIGINT, as systemd and init
// scripts expect of a service.
#include "Plataforma/HospedeiroServico.h"

#include <signal.h>
#include <systemd/sd-daemon.h>

#include <chrono>
#include <ctime>

namespace velmarith::plataforma {

namespace {

sigset_t SinaisParada() {
  sigset_t parada;
  sigemptyset(&parada);
  sigaddset(&parada, SIGTERM);
  sigaddset(&parada, SIGINT);
  return parada;
}

}  // namespace

void AdiarPedidosParada() {
  // Blocked so that they are taken by sigtimedwait only, never interrupting a
  // pass; threads started later inherit the mask.
  const sigset_t parada = SinaisParada();
  pthread_sigmask(SIG_BLOCK, &parada, nullptr);
}

void AvisarServicoPronto() { sd_notify(0, "READY=1"); }

void AvisarServicoFalhou(const std::string& AMotivo) {
  // One line: the status is shown as it stands.
  std::string motivo = AMotivo;
  for (char& c : motivo)
    if (c == '\n' || c == '\r') c = ' ';
  sd_notifyf(0, "STATUS=%s\nERRNO=1", motivo.c_str());
}

void ServirAteParada(const std::function<void()>& ATick) {
  AdiarPedidosParada();
  const sigset_t parada = SinaisParada();

  using Relogio = std::chrono::steady_clock;
  auto proximo = Relogio::now() + std::chrono::seconds(1);
  for (;;) {
    const auto espera =
        std::chrono::duration_cast<std::chrono::nanoseconds>(proximo - Relogio::now());
    if (espera.count() > 0) {
      timespec limite{static_cast<time_t>(espera.count() / 1'000'000'000),
                      static_cast<long>(espera.count() % 1'000'000'000)};
      const int sinal = sigtimedwait(&parada, nullptr, &limite);
      if (sinal == SIGTERM || sinal == SIGINT) return;
      if (sinal < 0 && errno != EAGAIN) continue;  // EINTR: wait the rest
      if (sinal >= 0) continue;
    } else {
      // A pass ran past its tick: one tick now, the missed ones dropped.
      timespec nada{0, 0};
      const int sinal = sigtimedwait(&parada, nullptr, &nada);
      if (sinal == SIGTERM || sinal == SIGINT) return;
    }
    ATick();
    proximo += std::chrono::seconds(1);
    if (proximo <= Relogio::now()) proximo = Relogio::now();
  }
}

}  // namespace velmarith::plataforma
