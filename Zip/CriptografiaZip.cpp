/*
 * Turns the stored setting text into the archive's encryption scheme and back; only an exact match
 * of the AES-256 value selects AES.
 */
#include "Zip/CriptografiaZip.h"

namespace velmarith {

TCriptografiaZip LerCriptografiaZip(const std::string& AValor) {
  return AValor == VALOR_CRIPTOGRAFIA_AES256 ? TCriptografiaZip::Aes256
                                             : TCriptografiaZip::Tradicional;
}

const char* EscreverCriptografiaZip(TCriptografiaZip ACriptografia) {
  // Reading back what is written here gives the same scheme for both values.
  return ACriptografia == TCriptografiaZip::Aes256 ? VALOR_CRIPTOGRAFIA_AES256
                                                   : VALOR_CRIPTOGRAFIA_TRADICIONAL;
}

}  // namespace velmarith
