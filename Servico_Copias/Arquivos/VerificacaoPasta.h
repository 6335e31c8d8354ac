#pragma once
// Compares a folder copy with its sources after the copy: every file the
// copy took must be there with the same size, and with the same bytes when
// contents are compared. The sources are walked as the copy walks them
// (files that may not be read now are passed over by both).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Arquivos/RegistroCopia.h"
#include "Comum/ManifestoCopia.h"

namespace velmarith {

struct TVerificacaoPasta {
  uint64_t Arquivos = 0;
  uint64_t Bytes = 0;
};

// AOrigens as given to FileManager::Copy; ADestino the folder they were
// copied into, ending with "/"; AExcluir the folders the copy left out. A
// link inside a tree must be a link to the same target. A file the copy
// noted in ARegistro (when given) is compared with the version the copy
// read: its size, and with AConteudo the CRC of the copy read back against
// that of the bytes read (a record made without contents compares sizes
// only); the source is not read again, and a source changed since does
// not excuse a copy that differs. Any other file is compared with the
// source as it is now, and a source file changed at or after AInicio
// (while the backup ran) is not held against the copy: the copy holds an
// earlier state of it. With AConteudo the files are compared on every
// core while the sources are walked (see CopiaParalela.h). A source item
// the copy passes over for the manifest's name (ManifestoPasta.h) is not
// looked for. Raises EvmErro naming a file that differs (the first one
// found).
TVerificacaoPasta VerificarCopiaPasta(const std::vector<std::string>& AOrigens,
                                      const std::string& ADestino, bool AConteudo,
                                      std::filesystem::file_time_type AInicio,
                                      const std::vector<std::string>& AExcluir = {},
                                      const TRegistroCopia* ARegistro = nullptr);

// The items a folder copy's manifest says the copy holds (AItens, paths in
// the copy), checked in ADestino (ending with "/"): each folder a folder,
// each link a link, each file placed by the copy (ARegistro) and as it was
// read (size, and with AConteudo its bytes). Raises EvmErro naming the
// first item that differs.
TVerificacaoPasta VerificarItensPasta(const std::vector<TItemManifesto>& AItens,
                                      const std::string& ADestino, bool AConteudo,
                                      const TRegistroCopia& ARegistro);

}  // namespace velmarith
