#pragma once
// A file task's restore points: its time-stamped copies in the destination
// folder (archives NOME_<stamp>.zip and folders NOME_<stamp>, stamp
// yyyymmdd_hhnnss), each with the kind of run its manifest records, and the
// choice of the point for a moment the user gives.
//
// A copy's manifest is outside input (others may write the destination):
// it is read with LerManifesto, and every copy it names is checked here
// before anything is read from it (NomeCopiaDaCadeia). Routines raise
// EvmErro with the reason; any thread.

#include <optional>
#include <string>
#include <vector>

#include "Comum/ManifestoCopia.h"

namespace velmarith {

struct TPontoTarefa {
  std::string Caminho;  // the copy: an archive or a folder
  std::string Nome;     // its name in the destination
  std::string Marca;    // yyyymmdd_hhnnss, from its name
  bool Manifesto = false;
  TTipoExecucao Tipo = TTipoExecucao::Completa;  // a copy without a manifest is full
  std::string Erro;  // why its manifest could not be read; empty when it was
  // The copies its manifest names that are not in the folder.
  std::vector<std::string> Faltando;
  // Restorable as far as the listing can tell: manifest read, nothing missing.
  bool Integro() const { return Erro.empty() && Faltando.empty(); }
};

// The copies of ATarefa in APasta, oldest first, each with its manifest read
// (ASenha: the archives' password). A manifest that cannot be read leaves
// Erro set; the point is still listed. Raises when APasta cannot be read.
std::vector<TPontoTarefa> PontosDaTarefa(const std::string& APasta, const std::string& ATarefa,
                                         const std::string& ASenha);

// The moment a user types, AAAA-MM-DD[ HH:MM[:SS]] (a "T" may stand for the
// space), as a stamp; a part left out is its whole span ("2026-12-16" is up
// to 23:59:59 that day). Raises naming the form expected.
std::string LerMomento(const std::string& ATexto);

// "2026-12-16 18:00:05" from the stamp 20261216_180005.
std::string TextoMarca(const std::string& AMarca);

// The newest point at or before AMarca (empty: the newest of all). Raises
// when there is none.
const TPontoTarefa& PontoNoMomento(const std::vector<TPontoTarefa>& APontos,
                                   const std::string& AMarca);

// The manifest at the top of the copy ACopia (an archive or a folder copy),
// none when it carries none. Raises when it is there but cannot be read or
// is not a manifest.
std::optional<TManifestoCopia> LerManifestoDaCopia(const std::string& ACopia,
                                                   const std::string& ASenha);

// The check every copy a manifest names passes before it is opened: "."
// (this copy) or a bare name of the task's copies, ATarefa_<stamp> or
// ATarefa_<stamp>.zip, so it lies in the same folder as the copy read.
// Raises naming it otherwise.
void VerificarNomeCopia(const std::string& ANome, const std::string& ATarefa);

// The copies a point needs besides itself: its manifest's copia values
// other than ".", in the order first named.
std::vector<std::string> CopiasNecessarias(const TManifestoCopia& AManifesto);

}  // namespace velmarith
