#pragma once
// A dump is whole when its closing line is there: the writer puts it last,
// after every table, routine and view, so a dump cut short (a full disk, a
// copy that stopped) lacks it.

#include <string>

namespace velmarith {

inline constexpr const char* LINHA_FIM_DUMP = "-- Dump completo";
// Bytes of a dump's end that hold its closing line.
inline constexpr size_t TAMANHO_CAUDA_DUMP = 256;

// The last ATamanho bytes of a file (all of it when shorter).
std::string LerCaudaArquivo(const std::string& AArquivo, size_t ATamanho);

// Raises EvmErro naming ANome when ACauda (a dump's last bytes) does not end
// with the closing line.
void VerificarFimDump(const std::string& ACauda, const std::string& ANome);

}  // namespace velmarith
