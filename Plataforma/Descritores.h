#pragma once
// Platform layer: whole reads and writes on an open file descriptor. The one
// place that retries what a signal interrupted and that turns a failed read
// or write into an error (EOSError). The caller owns the descriptor.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmarith::plataforma {

// Writes all ATamanho bytes, at the descriptor's position or, when APosicao
// is not negative, at APosicao (the position is then left alone).
void GravarTudo(int ADescritor, const void* ADados, size_t ATamanho, int64_t APosicao = -1);

// Reads until ATamanho bytes are in or the file ends, at the descriptor's
// position or at APosicao; returns how many were read (fewer only at the end).
size_t LerTudo(int ADescritor, void* ADestino, size_t ATamanho, int64_t APosicao = -1);

// A new file named after AModelo ("…XXXXXX", the X replaced), open for
// reading and writing, private to this user; AModelo receives its name.
// Raises EOSError naming the file.
int CriarArquivoUnico(std::string& AModelo);

// Closes the descriptor; raises EOSError naming ACaminho when the system
// reports a failure (a write it could not finish).
void FecharDescritor(int ADescritor, const std::string& ACaminho);

// Cuts the file off at APosicao and puts the descriptor's position there.
void CortarEm(int ADescritor, int64_t APosicao);

}  // namespace velmarith::plataforma
