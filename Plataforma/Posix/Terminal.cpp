#include "Plataforma/Terminal.h"

#include <signal.h>
#include <unistd.h>

#include <ctime>

namespace velmarith::plataforma {

namespace {

sigset_t Sinais() {
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  return sinais;
}

}  // namespace

// The signals are blocked in every thread (the mask is inherited) and taken
// by a waiting thread, which only sets the flag.
TInterrupcaoComoCancelamento::TInterrupcaoComoCancelamento(std::atomic<bool>& AIndicador) {
  sigset_t sinais = Sinais();
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  FEspera = std::thread([this, &AIndicador, sinais] {
    const timespec espera{0, 200 * 1000 * 1000};
    while (!FFim.load()) {
      if (sigtimedwait(&sinais, nullptr, &espera) > 0) AIndicador.store(true);
    }
  });
}

TInterrupcaoComoCancelamento::~TInterrupcaoComoCancelamento() {
  FFim.store(true);
  FEspera.join();
}

bool ErroEhTerminal() { return ::isatty(2) == 1; }

}  // namespace velmarith::plataforma
