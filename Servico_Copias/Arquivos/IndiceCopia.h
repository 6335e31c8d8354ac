#pragma once
// The index of a file task's chain of copies, kept beside the history
// (<folder of history.ini>/indices/<section>.ultima for the last run,
// <section>.completa for the last full one): that run's manifest with every
// "." replaced by the name of the copy it was in, so each item names the
// copy holding its version. Written atomically once the copy is verified;
// one that is lost or unreadable is rebuilt from the manifests the copies in
// the destination carry. Kept in gzip form (it is rewritten on every run;
// zcat shows it); a plain manifest text is read as well. Used on the file
// job's thread; errors are EvmErro naming the file.

#include <optional>
#include <string>

#include "Comum/ManifestoCopia.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

enum class TIndice { Ultima, Completa };

// The index file of the task ASecao (AArquivoHistorico empty: the history
// beside the executable).
std::string CaminhoIndice(const std::string& AArquivoHistorico, const std::string& ASecao,
                          TIndice AIndice);

// The index at ACaminho; none when missing or not a manifest.
std::optional<TManifestoCopia> LerIndice(const std::string& ACaminho);

// AManifesto, the one the copy ANomeCopia carries, as index ACaminho (its
// folder made when missing, mode 0700).
void GravarIndice(const std::string& ACaminho, TManifestoCopia AManifesto,
                  const std::string& ANomeCopia);

// The name of the copy a manifest was written for: the task's name and the
// run's stamp (archives end in ".zip").
std::string NomeCopiaManifesto(const TManifestoCopia& AManifesto, bool ACompactado);

// The manifest the archive AArquivoZip carries; none when it carries none
// or it cannot be read.
std::optional<TManifestoCopia> LerManifestoArquivo(const std::string& AArquivoZip,
                                                   const TSenhaZip& ASenha);

// The manifest the copy at ACopia carries: an archive's entry, or the file
// at a folder copy's top (a link there is refused); none when it carries
// none or it cannot be read.
std::optional<TManifestoCopia> LerManifestoCopia(const std::string& ACopia, bool ACompactado,
                                                 const TSenhaZip& ASenha);

// The index rebuilt from the archives (ACompactado) or the folder copies of
// the task ANome in AD (ending in "/"): the newest that carries a readable
// manifest, or (Completa) the full copy that one names; "." replaced by the
// copy's own name. None when no copy gives one.
std::optional<TManifestoCopia> ReconstruirIndice(const std::string& AD, const std::string& ANome,
                                                 const TSenhaZip& ASenha, TIndice AIndice,
                                                 bool ACompactado = true);

}  // namespace velmarith
