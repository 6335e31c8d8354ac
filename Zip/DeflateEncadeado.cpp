#include "Zip/DeflateEncadeado.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

struct TInflacao {
  z_stream Z{};
  TInflacao() {
    if (inflateInit2(&Z, -MAX_WBITS) != Z_OK) throw EvmErro("Deflate: sem memória");
  }
  ~TInflacao() { inflateEnd(&Z); }
};

// Bits zlib holds but has not used: the low bits of data_type, below the
// "last block" flag (64).
uint64_t BitsLidos(const z_stream& AZ, size_t ATamanho) {
  return uint64_t{ATamanho - AZ.avail_in} * 8 - static_cast<unsigned>(AZ.data_type & 63);
}

}  // namespace

size_t EncadearDeflate(unsigned char* ADados, size_t ATamanho) {
  // Where the last block starts is known only by walking the stream: zlib
  // stops at every block boundary when asked to (Z_BLOCK), the output itself
  // is thrown away.
  TInflacao inflacao;
  z_stream& z = inflacao.Z;
  std::vector<unsigned char> descarte(1 << 16);
  z.next_in = ADados;
  z.avail_in = static_cast<uInt>(ATamanho);
  uint64_t inicioUltimo = 0;  // bit where the final block's header starts
  uint64_t fim = 0;           // bit just after the final block
  for (;;) {
    z.next_out = descarte.data();
    z.avail_out = static_cast<uInt>(descarte.size());
    const int r = inflate(&z, Z_BLOCK);
    if (r == Z_STREAM_END) break;
    if (r != Z_OK) throw EvmErro("Deflate: fluxo incompleto ao encadear");
    // Between blocks (128), after the final one (64) or before the next.
    // Taken here, before zlib skips the final block's padding.
    if (z.data_type & 128) (z.data_type & 64 ? fim : inicioUltimo) = BitsLidos(z, ATamanho);
  }
  if (fim == 0 || (fim + 7) / 8 > ATamanho) throw EvmErro("Deflate: fluxo incompleto ao encadear");
  ADados[inicioUltimo / 8] &= static_cast<unsigned char>(~(1u << (inicioUltimo % 8)));
  size_t n = static_cast<size_t>((fim + 7) / 8);
  if (fim % 8) ADados[n - 1] &= static_cast<unsigned char>((1u << (fim % 8)) - 1);
  // The stored block: 3 header bits (not final, type 0), zeros up to the
  // byte boundary, then length 0 and its complement.
  if (n * 8 - fim < 3) ADados[n++] = 0;
  for (int b : {0x00, 0x00, 0xFF, 0xFF}) ADados[n++] = static_cast<unsigned char>(b);
  return n;
}

}  // namespace velmarith
