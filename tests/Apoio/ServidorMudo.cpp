/*
 * Listens on a kernel-chosen loopback port and lets a background thread accept and hold every
 * connection without reading or writing. The destructor shuts the listener down to end that
 * thread, joins it, then closes everything.
 */
#include "ServidorMudo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velmarith::testes {

TServidorMudo::TServidorMudo() {
  FOuvinte = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FOuvinte < 0) throw std::runtime_error("socket");
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  // The port is left at 0 so the kernel picks a free one, which getsockname then reads back.
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  if (::bind(FOuvinte, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(FOuvinte, 8) != 0 ||
      ::getsockname(FOuvinte, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    ::close(FOuvinte);
    throw std::runtime_error("bind/listen");
  }
  FPorta = ntohs(endereco.sin_port);
  FAceitar = std::thread([this] {
    for (;;) {
      const int conexao = ::accept4(FOuvinte, nullptr, nullptr, SOCK_CLOEXEC);
      if (conexao < 0) return;  // the listener was shut down
      FConexoes.push_back(conexao);
      ++FAceitas;
    }
  });
}

TServidorMudo::~TServidorMudo() {
  // Wakes the blocked accept, which then fails.
  ::shutdown(FOuvinte, SHUT_RDWR);
  // The join comes first because the accepting thread writes FConexoes until it returns.
  FAceitar.join();
  ::close(FOuvinte);
  for (int conexao : FConexoes) ::close(conexao);
}

}  // namespace velmarith::testes
