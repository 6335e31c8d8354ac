#include "Plataforma/Rede.h"

#include <sys/socket.h>

namespace velmarith::plataforma {

void ReiniciarAoFechar(int ASocket) {
  if (ASocket < 0) return;
  linger reiniciar{1, 0};  // linger on, no time: close sends a reset
  ::setsockopt(ASocket, SOL_SOCKET, SO_LINGER, &reiniciar, sizeof reiniciar);
}

}  // namespace velmarith::plataforma
