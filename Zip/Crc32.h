#pragma once
// CRC-32 as ZIP, gzip and PNG compute it (reflected polynomial 0xEDB88320,
// initial and final value inverted), on every core's fastest instructions.
// Stateless; any thread.

#include <cstddef>
#include <cstdint>

namespace velmarith {

// The CRC of ATamanho bytes at ADados following the CRC ACrc of the bytes
// before them (0 to start): Crc32(Crc32(0, a), b) == Crc32(0, a + b).
uint32_t Crc32(uint32_t ACrc, const void* ADados, size_t ATamanho);

}  // namespace velmarith
