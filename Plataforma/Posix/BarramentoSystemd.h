#pragma once
// A small owner of one sd-bus connection to the systemd manager, with calls
// that raise EOSError carrying the bus error's own text.

#include <systemd/sd-bus.h>

#include <functional>
#include <string>
#include <vector>

namespace velmarith::plataforma {

// One received message, released with the object.
class TMensagemBus {
 public:
  TMensagemBus() = default;
  explicit TMensagemBus(sd_bus_message* AMensagem) : FMensagem(AMensagem) {}
  ~TMensagemBus() { sd_bus_message_unref(FMensagem); }
  TMensagemBus(TMensagemBus&& AOutra) noexcept : FMensagem(AOutra.FMensagem) {
    AOutra.FMensagem = nullptr;
  }
  TMensagemBus& operator=(TMensagemBus&&) = delete;
  TMensagemBus(const TMensagemBus&) = delete;
  sd_bus_message* operator*() const { return FMensagem; }

 private:
  sd_bus_message* FMensagem = nullptr;
};

class TBarramentoSystemd {
 public:
  // AEndereco empty: the system bus.
  explicit TBarramentoSystemd(const std::string& AEndereco);
  ~TBarramentoSystemd();
  TBarramentoSystemd(const TBarramentoSystemd&) = delete;
  TBarramentoSystemd& operator=(const TBarramentoSystemd&) = delete;

  using TArgumentos = std::function<int(sd_bus_message*)>;
  // A method of org.freedesktop.systemd1.Manager.
  TMensagemBus ChamarGerenciador(const char* AMetodo, const TArgumentos& AArgumentos = {});
  // org.freedesktop.DBus.Properties.GetAll of AInterface on the object.
  TMensagemBus LerPropriedades(const std::string& ACaminho, const char* AInterface);

 private:
  TMensagemBus Chamar(const std::string& ACaminho, const char* AInterface, const char* AMetodo,
                      const TArgumentos& AArgumentos);
  sd_bus* FBus = nullptr;
};

// Raises EOSError when r, an sd-bus result, is negative.
int VerificarBus(int r, const char* AContexto);

// Reads the next "as" of the message.
std::vector<std::string> LerListaTextosBus(sd_bus_message* AMensagem);

}  // namespace velmarith::plataforma
