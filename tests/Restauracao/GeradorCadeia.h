#pragma once
// Makes a task's chain of copies from a source folder the way the file job
// does, for the restore's tests and benchmark: each run walks the folder
// (parents before children), writes into its copy (an archive or a folder
// copy) every folder and link and every file changed since the index (the
// previous run for an incremental, the last full for a differential), and
// the manifest naming, for each item, the copy that holds its version.

#include <filesystem>
#include <optional>
#include <string>

#include "Comum/ManifestoCopia.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith::testes {

class TGeradorCadeia {
 public:
  // Copies of ATarefa go into ADestino; APastas: folder copies, else
  // archives with the password ASenha.
  TGeradorCadeia(std::filesystem::path AOrigem, std::filesystem::path ADestino, std::string ATarefa,
                 bool APastas, TSenhaZip ASenha = {});

  // One run stamped AMarca (yyyymmdd_hhnnss); returns the copy made.
  std::filesystem::path Executar(TTipoExecucao ATipo, const std::string& AMarca);

  // Every item of AOrigem as a run finds it now, each held by ".".
  static TManifestoCopia Listar(const std::filesystem::path& AOrigem);

 private:
  std::filesystem::path FOrigem, FDestino;
  std::string FTarefa;
  bool FPastas;
  TSenhaZip FSenha;
  // The last run's and the last full's manifests, every "." as that copy's name.
  std::optional<TManifestoCopia> FUltima, FCompleta;
  std::string FNomeUltima, FNomeCompleta;
};

}  // namespace velmarith::testes
