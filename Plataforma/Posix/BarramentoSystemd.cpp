/*
 * Wraps an sd-bus connection for calls to systemd. Chamar builds a method call to systemd's bus
 * name, lets a callback append the arguments, sends the call, and returns the reply owned by a
 * TMensagemBus. Failures become ErroServico carrying the positive error code. ChamarGerenciador
 * and LerPropriedades are shortcuts onto Chamar with a fixed path, interface or method.
 */
#include "Plataforma/Posix/BarramentoSystemd.h"

#include "Plataforma/Posix/ServicosPosix.h"

namespace velmarith::plataforma {

namespace {

const char* const kDestino = "org.freedesktop.systemd1";
const char* const kCaminhoGerenciador = "/org/freedesktop/systemd1";
const char* const kInterfaceGerenciador = "org.freedesktop.systemd1.Manager";

// Frees the error's strings on every way out of the scope. Its operator& lets it be passed where
// sd_bus_call expects an sd_bus_error pointer.
class TErroBus {
 public:
  ~TErroBus() { sd_bus_error_free(&FErro); }
  sd_bus_error* operator&() { return &FErro; }
  const sd_bus_error& Erro() const { return FErro; }

 private:
  sd_bus_error FErro = SD_BUS_ERROR_NULL;
};

}  // namespace

int VerificarBus(int r, const char* AContexto) {
  // sd-bus reports failure as a negative errno value, and -r makes it positive. Results of zero or
  // more pass through unchanged.
  if (r < 0) throw ErroServico(-r, std::string(AContexto) + ": " + TextoErroSistema(-r));
  return r;
}

std::vector<std::string> LerListaTextosBus(sd_bus_message* AMensagem) {
  char** textos = nullptr;
  VerificarBus(sd_bus_message_read_strv(AMensagem, &textos), "D-Bus reply");
  std::vector<std::string> lista;
  // The strv is an allocated array of allocated strings, each freed after it is copied; a null
  // array yields an empty list.
  for (char** t = textos; t && *t; ++t) {
    lista.emplace_back(*t);
    free(*t);
  }
  free(textos);
  return lista;
}

TBarramentoSystemd::TBarramentoSystemd(const std::string& AEndereco) {
  // An empty address means the system bus; any other address gets a client connection of its own.
  if (AEndereco.empty()) {
    VerificarBus(sd_bus_open_system(&FBus), "Cannot connect to the system bus");
    return;
  }
  VerificarBus(sd_bus_new(&FBus), "sd_bus_new");
  try {
    VerificarBus(sd_bus_set_address(FBus, AEndereco.c_str()), "D-Bus address");
    VerificarBus(sd_bus_set_bus_client(FBus, 1), "D-Bus client");
    VerificarBus(sd_bus_start(FBus), ("Cannot connect to " + AEndereco).c_str());
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the half-made connection is
    // released here.
    sd_bus_unref(FBus);
    throw;
  }
}

// Flushes queued messages before closing the connection.
TBarramentoSystemd::~TBarramentoSystemd() { sd_bus_flush_close_unref(FBus); }

TMensagemBus TBarramentoSystemd::Chamar(const std::string& ACaminho, const char* AInterface,
                                        const char* AMetodo, const TArgumentos& AArgumentos) {
  sd_bus_message* pedido = nullptr;
  VerificarBus(sd_bus_message_new_method_call(FBus, &pedido, kDestino, ACaminho.c_str(), AInterface,
                                              AMetodo),
               AMetodo);
  // Owning the request from here on releases it on every throw below.
  TMensagemBus dono(pedido);
  if (AArgumentos) VerificarBus(AArgumentos(pedido), AMetodo);
  TErroBus erro;
  sd_bus_message* resposta = nullptr;
  // A timeout of 0 means the bus's default timeout.
  int r = sd_bus_call(FBus, pedido, 0, &erro, &resposta);
  if (r < 0) {
    // The manager's own words ("Unit x.service is masked.") say more than
    // the errno it maps to.
    const char* texto = erro.Erro().message;
    throw ErroServico(-r, texto && *texto ? texto : TextoErroSistema(-r));
  }
  return TMensagemBus(resposta);
}

TMensagemBus TBarramentoSystemd::ChamarGerenciador(const char* AMetodo,
                                                   const TArgumentos& AArgumentos) {
  return Chamar(kCaminhoGerenciador, kInterfaceGerenciador, AMetodo, AArgumentos);
}

TMensagemBus TBarramentoSystemd::LerPropriedades(const std::string& ACaminho,
                                                 const char* AInterface) {
  // Properties.GetAll takes the interface name as its one string argument.
  return Chamar(ACaminho, "org.freedesktop.DBus.Properties", "GetAll",
                [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", AInterface); });
}

}  // namespace velmarith::plataforma
