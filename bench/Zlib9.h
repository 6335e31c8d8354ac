#pragma once
// zlib's level 9 on one buffer, raw Deflate: what Info-ZIP's -9 gives, the
// size the Deflate benchmarks hold the archive's levels against.

#include <zlib.h>

#include <cstddef>
#include <vector>

namespace velmarith::bench {

inline size_t Zlib9(const char* ADados, size_t ATamanho, std::vector<char>& ASaida) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ADados));
  z.avail_in = static_cast<uInt>(ATamanho);
  z.next_out = reinterpret_cast<Bytef*>(ASaida.data());
  z.avail_out = static_cast<uInt>(ASaida.size());
  deflate(&z, Z_FINISH);
  const size_t n = z.total_out;
  deflateEnd(&z);
  return n;
}

}  // namespace velmarith::bench
