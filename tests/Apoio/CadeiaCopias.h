#pragma once
// Copies of a file task laid in a destination folder as the job leaves
// them: ZIP archives made by the archive writer (encrypted when a password
// is given) or folders, each with the manifest given at its top, or none
// (a copy of an older version). Programs that use it link the archive
// writer (velmarith_zip).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Zip/CriptografiaZip.h"

namespace velmarith::testes {

// A manifest of a run: ACopias pairs each item's path with the copy that
// holds it ("." for this one). AAnterior empty: a full run.
std::string TextoManifesto(const std::string& ACompleta, const std::string& AAnterior,
                           const std::vector<std::pair<std::string, std::string>>& ACopias);

// Lays the copy ANome (with ".zip" when ACompactar) in APasta, holding one
// small file and, when given, AManifesto under the manifest's name.
void GravarCopia(const std::string& APasta, const std::string& ANome, bool ACompactar,
                 const TSenhaZip& ASenha, const std::optional<std::string>& AManifesto);

}  // namespace velmarith::testes
