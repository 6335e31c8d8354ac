/*
 * Hands each CRC-32 request, with its running value, straight to libdeflate.
 */
#include "Zip/Crc32.h"

#include <libdeflate.h>

namespace velmarith {

uint32_t Crc32(uint32_t ACrc, const void* ADados, size_t ATamanho) {
  return libdeflate_crc32(ACrc, ADados, ATamanho);
}

}  // namespace velmarith
