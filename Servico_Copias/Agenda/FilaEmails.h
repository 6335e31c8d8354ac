#pragma once
// The service's failure mails go out from a worker thread of their own, one
// after the other, so a slow or stalled mail server never holds a scheduling
// pass or a job: Enviar returns at once. A mail that fails is reported by
// AFalha (the error reporter's second event), on the worker.
//
// Thread safety: Enviar may be called from any thread. The object is shared
// by the service module and the database jobs that outlive it; the last
// owner's release stops the worker.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmarith {

class TFilaEmails {
 public:
  // Sends one mail; may be cut short when the atomic is set.
  using TEnvio = std::function<void(const std::string& ADestinatarios, const std::string& AMensagem,
                                    const std::atomic<bool>& ACancelar)>;
  using TFalha = std::function<void(const std::string& AErro)>;

  // Mails waiting beyond this are dropped (each drop reported): a server
  // that is down must not let the queue grow without end.
  static constexpr size_t MAXIMO_PENDENTES = 100;

  TFilaEmails(TEnvio AEnvio, TFalha AFalha,
              std::chrono::milliseconds AEsperaAoEncerrar = std::chrono::seconds(30));
  // Gives the pending mails AEsperaAoEncerrar to go, then cuts the one in
  // progress short and drops the rest.
  ~TFilaEmails();
  TFilaEmails(const TFilaEmails&) = delete;
  TFilaEmails& operator=(const TFilaEmails&) = delete;

  void Enviar(std::string ADestinatarios, std::string AMensagem);

 private:
  struct TEmail {
    std::string Destinatarios, Mensagem;
  };
  void Trabalhar();

  TEnvio FEnvio;
  TFalha FFalha;
  std::chrono::milliseconds FEsperaAoEncerrar;
  std::mutex FMutex;
  std::condition_variable FMudou;
  std::deque<TEmail> FPendentes;
  bool FEnviando = false;
  bool FEncerrar = false;
  std::atomic<bool> FCancelar{false};
  std::thread FTrabalhador;  // last: starts once the rest is ready
};

}  // namespace velmarith
