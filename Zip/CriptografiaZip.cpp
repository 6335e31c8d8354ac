#include "Zip/CriptografiaZip.h"

#include "Comum/Windows1252.h"

namespace velmarith {

TCriptografiaZip LerCriptografiaZip(const std::string& AValor) {
  return AValor == VALOR_CRIPTOGRAFIA_AES256 ? TCriptografiaZip::Aes256
                                             : TCriptografiaZip::Tradicional;
}

const char* EscreverCriptografiaZip(TCriptografiaZip ACriptografia) {
  return ACriptografia == TCriptografiaZip::Aes256 ? VALOR_CRIPTOGRAFIA_AES256
                                                   : VALOR_CRIPTOGRAFIA_TRADICIONAL;
}

std::string TSenhaZip::Bytes() const {
  return Criptografia == TCriptografiaZip::Aes256 ? Senha : Utf8ParaWindows1252(Senha);
}

}  // namespace velmarith
