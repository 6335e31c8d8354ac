/*
 * A single worker thread takes mails from a bounded queue under one mutex and sends each with the
 * lock released. The destructor waits, up to a limit, for the queue to drain, then stops the
 * worker.
 */
#include "Agenda/FilaEmails.h"

namespace velmarith {

TFilaEmails::TFilaEmails(TEnvio AEnvio, TFalha AFalha, std::chrono::milliseconds AEsperaAoEncerrar)
    : FEnvio(std::move(AEnvio)),
      FFalha(std::move(AFalha)),
      FEsperaAoEncerrar(AEsperaAoEncerrar),
      FTrabalhador([this] { Trabalhar(); }) {}

TFilaEmails::~TFilaEmails() {
  {
    std::unique_lock trava(FMutex);
    // FEnviando keeps the wait going while a mail is mid-send, even after the queue empties.
    FMudou.wait_for(trava, FEsperaAoEncerrar, [&] { return FPendentes.empty() && !FEnviando; });
    FEncerrar = true;
    FPendentes.clear();
  }
  // The mail in progress can see this through the reference FEnvio receives.
  FCancelar = true;
  FMudou.notify_all();
  FTrabalhador.join();
}

void TFilaEmails::Enviar(std::string ADestinatarios, std::string AMensagem) {
  {
    std::lock_guard trava(FMutex);
    if (FPendentes.size() < MAXIMO_PENDENTES) {
      FPendentes.push_back({std::move(ADestinatarios), std::move(AMensagem)});
      FMudou.notify_all();
      return;
    }
  }
  // Reported outside the lock, so a slow reporter does not hold up other callers.
  FFalha("E-mail não enviado: " + std::to_string(MAXIMO_PENDENTES) +
         " e-mails já aguardam o servidor de e-mail");
}

void TFilaEmails::Trabalhar() {
  std::unique_lock trava(FMutex);
  for (;;) {
    FMudou.wait(trava, [&] { return FEncerrar || !FPendentes.empty(); });
    if (FEncerrar) return;
    TEmail email = std::move(FPendentes.front());
    FPendentes.pop_front();
    FEnviando = true;
    trava.unlock();
    // A failed send is reported and the worker moves on to the next mail.
    try {
      FEnvio(email.Destinatarios, email.Mensagem, FCancelar);
    } catch (const std::exception& erro) {
      FFalha(erro.what());
    }
    trava.lock();
    FEnviando = false;
    FMudou.notify_all();
  }
}

}  // namespace velmarith
