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

// Bytes a piece grows by when joined: the stored block's header and lengths.
inline constexpr size_t FOLGA_ENCADEAMENTO = 5;

// Turns the complete raw Deflate stream in ADados (ATamanho bytes) into one
// that goes on after it: the final mark cleared, the empty stored block
// appended. ADados has room for FOLGA_ENCADEAMENTO more bytes. Returns the
// new size; raises when ADados is not a complete Deflate stream.
size_t EncadearDeflate(unsigned char* ADados, size_t ATamanho);

}  // namespace velmarith
