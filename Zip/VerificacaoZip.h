#pragma once
// Reads a finished ZIP archive back in full, the way a restore would: every
// entry decrypted with the task's password and inflated, its bytes counted
// and their CRC-32 compared with the one the archive records (AES entries
// are also checked against their authentication code). Entries are read by
// a few threads, each with its own handle on the archive.

#include <cstdint>
#include <string>

#include "Zip/CriptografiaZip.h"

namespace velmarith {

class TChavesAesZip;

// Inserted before the extension of a copy that failed verification: kept for
// inspection, never counted as a copy of its task.
inline constexpr const char* SUFIXO_REPROVADA = ".falhou-verificacao";

struct TVerificacaoZip {
  uint64_t Entradas = 0;
  uint64_t Bytes = 0;  // uncompressed, all entries together
  std::string Final;   // the last bytes of the entry asked for, when asked
};

// Raises EvmErro naming the archive, the entry and the fault on the first
// entry that does not read back whole. AEntradaFinal (optional): an entry
// whose last ATamanhoFinal bytes are returned in Final. AChaves (optional):
// the AES keys the writer derived for this password, so that they are not
// derived again; every entry is still decrypted and authenticated.
TVerificacaoZip VerificarZip(const std::string& AArquivo, const TSenhaZip& ASenha,
                             const std::string& AEntradaFinal = {}, size_t ATamanhoFinal = 0,
                             const TChavesAesZip* AChaves = nullptr);

}  // namespace velmarith
