#include "Comum/Segredo.h"

#include <openssl/crypto.h>

namespace velmarith {

void ApagarSegredo(std::string& ATexto) {
  // The compiler may not drop this write as it may a plain fill of a buffer
  // about to be freed.
  OPENSSL_cleanse(ATexto.data(), ATexto.capacity());
  ATexto.clear();
}

}  // namespace velmarith
