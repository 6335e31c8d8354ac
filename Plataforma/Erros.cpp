/*
 * Turns an errno code into an EOSError. The plain form puts a "System Error.  Code: N." header
 * before the system's text. The path form puts the text before the path. A code of 0 gets a fixed
 * generic message.
 */
#include "Plataforma/Erros.h"

#include <cstring>

namespace velmarith {

std::string TextoErroSistema(int ACodigo) {
  char buffer[256];
  // GNU strerror_r returns the text, not necessarily in the buffer.
  return ::strerror_r(ACodigo, buffer, sizeof buffer);
}

EOSError ErroSistema(int ACodigo) {
  if (ACodigo == 0) return EOSError(0, "A call to an OS function failed");
  return EOSError(ACodigo, "System Error.  Code: " + std::to_string(ACodigo) + ".\r\n" +
                               TextoErroSistema(ACodigo));
}

EOSError ErroSistema(int ACodigo, const std::string& ACaminho) {
  // With a path the numeric header is left out, but Codigo() still returns ACodigo, 0 included.
  return EOSError(ACodigo, (ACodigo ? TextoErroSistema(ACodigo)
                                    : std::string("A call to an OS function failed")) +
                               ": " + ACaminho);
}

}  // namespace velmarith
