#pragma once
// Platform layer: whole reads and writes on an open file descriptor. The one
// place that retries what a signal interrupted and that turns a failed read
// or write into an error (EOSError). The caller owns the descriptor.

#include <cstddef>
#include <cstdint>

namespace velmarith::plataforma {

// Writes all ATamanho bytes, at the descriptor's position or, when APosicao
// is not negative, at APosicao (the position is then left alone).
void GravarTudo(int ADescritor, const void* ADados, size_t ATamanho, int64_t APosicao = -1);

// Reads until ATamanho bytes are in or the file ends, at the descriptor's
// position or at APosicao; returns how many were read (fewer only at the end).
size_t LerTudo(int ADescritor, void* ADestino, size_t ATamanho, int64_t APosicao = -1);

}  // namespace velmarith::plataforma
