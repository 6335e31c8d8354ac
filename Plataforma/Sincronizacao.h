#pragma once
// Platform layer: making a finished file durable before it takes its final
// name, so that a crash never leaves a short file under that name.

#include <string>

namespace velmarith {

// Flushes the file's data to the disk; raises EOSError when refused.
void SincronizarArquivo(const std::string& ACaminho);
// Flushes the folder's entries (a rename in it); failures are not reported.
void SincronizarDiretorio(const std::string& ADiretorio);

}  // namespace velmarith
