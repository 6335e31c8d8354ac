#pragma once
// A file larger than one piece is deflated piece by piece, each piece on its
// own as a whole buffer, and the pieces are joined into the single Deflate
// stream a ZIP entry holds. A piece's stream ends with a block marked final;
// joining clears that mark and closes the piece with an empty stored block,
// which brings the next piece to a byte boundary (what a zlib sync flush
// writes). No match reaches across pieces, so the joined stream inflates to
// the pieces one after the other.

#include <cstddef>

namespace velmarith {

// What both deflaters of archives share (CompactacaoDeflate for files,
// ZipEmFluxo for a stream): libdeflate's level, and the size of the pieces a
// large file or stream is cut into, each deflated on its own as one buffer
// (a worker holds one piece and its output). The level's measurement is in
// bench/niveis_deflate.sh.
inline constexpr int NIVEL_DEFLATE = 5;
inline constexpr size_t TAMANHO_PEDACO = 4 << 20;

// Bytes a piece grows by when joined: the stored block's header and lengths.
inline constexpr size_t FOLGA_ENCADEAMENTO = 5;

// Turns the complete raw Deflate stream in ADados (ATamanho bytes) into one
// that goes on after it: the final mark cleared, the empty stored block
// appended. ADados has room for FOLGA_ENCADEAMENTO more bytes. Returns the
// new size; raises when ADados is not a complete Deflate stream.
size_t EncadearDeflate(unsigned char* ADados, size_t ATamanho);

}  // namespace velmarith
