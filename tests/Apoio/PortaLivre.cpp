#include "PortaLivre.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velmarith::testes {

int PortaLivre() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  // sin_port stays 0 from the zero initialization, which makes bind pick an ephemeral port.
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  const bool livre = s >= 0 &&
                     ::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0 &&
                     ::getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0;
  if (s >= 0) ::close(s);
  if (!livre) throw std::runtime_error("no free loopback port");
  // ntohs turns the network-order port back into a plain number.
  return ntohs(endereco.sin_port);
}

}  // namespace velmarith::testes
