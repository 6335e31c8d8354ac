/*
 * Binds a Unix datagram socket at log.sock inside its own temporary folder, and exports that path
 * in VELMARITH_SYSLOG_SOCKET. Receber waits with poll for a single datagram and parses it with
 * InterpretarSyslog. ReceberTodos repeats Receber until one wait times out. FPasta is declared
 * before FCaminho, so the folder exists when the path is built from it.
 */
#include "ReceptorSyslog.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace velmarith::testes {

TReceptorSyslog::TReceptorSyslog() : FCaminho(FPasta / "log.sock") {
  FDescritor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  // Copying at most size minus 1 keeps the last byte zero from the initialization, so an overlong
  // path is cut rather than left unterminated.
  std::strncpy(endereco.sun_path, FCaminho.c_str(), sizeof endereco.sun_path - 1);
  if (FDescritor < 0 ||
      ::bind(FDescritor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    throw std::runtime_error("cannot bind " + FCaminho);
  }
  ::setenv("VELMARITH_SYSLOG_SOCKET", FCaminho.c_str(), 1);
}

TReceptorSyslog::~TReceptorSyslog() {
  ::unsetenv("VELMARITH_SYSLOG_SOCKET");
  if (FDescritor >= 0) ::close(FDescritor);
}

std::optional<TEventoRecebido> TReceptorSyslog::Receber(std::chrono::milliseconds ALimite) {
  pollfd espera{FDescritor, POLLIN, 0};
  // poll returns 0 on timeout and a negative value on error, and both give nullopt.
  if (::poll(&espera, 1, static_cast<int>(ALimite.count())) <= 0) return std::nullopt;
  char buffer[65536];
  const ssize_t n = ::recv(FDescritor, buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  return InterpretarSyslog(std::string(buffer, static_cast<size_t>(n)));
}

std::vector<TEventoRecebido> TReceptorSyslog::ReceberTodos(std::chrono::milliseconds ALimite) {
  std::vector<TEventoRecebido> eventos;
  while (auto evento = Receber(ALimite)) eventos.push_back(std::move(*evento));
  return eventos;
}

TEventoRecebido InterpretarSyslog(const std::string& ABruto) {
  static const std::regex formato(
      R"re(<(\d+)>\w{3} [ \d]\d \d\d:\d\d:\d\d ([^\[]+)\[\d+\]: \[evento@32473 tipo="(\d+)" id="(\d+)" categoria="(\d+)"\]((?:\[(?:[^\]\\]|\\.)*\])*) ([\s\S]*))re");
  TEventoRecebido evento;
  evento.Bruto = ABruto;
  std::smatch partes;
  // For example, "<14>Jan  2 03:04:05 app[9]: [evento@32473 tipo="1" id="2" categoria="3"] oi"
  // gives Prioridade 14, Fonte "app", Tipo 1, Id 2, Categoria 3, Dados "" and Mensagem "oi". A
  // text that does not match keeps only Bruto, with the numbers left at -1.
  if (std::regex_match(ABruto, partes, formato)) {
    evento.Prioridade = std::stoi(partes[1]);
    evento.Fonte = partes[2];
    evento.Tipo = std::stoi(partes[3]);
    evento.Id = std::stoi(partes[4]);
    evento.Categoria = std::stoi(partes[5]);
    evento.Dados = partes[6];
    evento.Mensagem = partes[7];
  }
  return evento;
}

}  // namespace velmarith::testes
