#pragma once
// A restore point put together from its manifest: each item taken from the
// copy its manifest names (this copy or another of the task's copies in
// the same folder), so the tree comes back as it was at that run, files
// deleted before it absent. The manifest itself is never restored.
//
// Every copy the manifest names is checked (VerificarNomeCopia) and opened,
// and every file and link it is said to hold is looked up, before anything
// is written: a missing copy or entry fails here, naming it. Folders come
// from the manifest alone (a copy need not hold their entries). Files and
// folders get the manifest's modes (less set-uid, set-gid and sticky) and
// modification times, to the nanosecond; links are made last, their targets
// as the copy holds them. Each copy is read once, in its own order.
//
// A plan owns its archives' readers; one thread uses it at a time.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Comum/ManifestoCopia.h"
#include "Restauracao/Acompanhamento.h"
#include "Restauracao/EnchimentoPasta.h"

namespace velmarith {

class TPlanoCadeia {
 public:
  // The plan of the copy ACopia, none when it carries no manifest (it is
  // restored as a copy of its own). ASenha opens the task's archives. With
  // AFalhas, each missing copy or entry is added there instead of raised
  // (what a verification reports); a manifest that cannot be read always
  // raises.
  static std::optional<TPlanoCadeia> Montar(const std::string& ACopia, const std::string& ASenha,
                                            std::vector<std::string>* AFalhas = nullptr);
  ~TPlanoCadeia();
  TPlanoCadeia(TPlanoCadeia&&) noexcept;
  TPlanoCadeia& operator=(TPlanoCadeia&&) noexcept;

  // Writes the point into the scratch folder APasta; returns the folders,
  // whose modes and times the caller sets last (AjustarPastas).
  std::vector<TPastaGravada> Preencher(const std::filesystem::path& APasta,
                                       const TAcompanhamento& AAcompanhamento,
                                       TRelatorioRestauracao& ARelatorio);

  // Reads every file the point needs back (an archive's entries with their
  // CRCs) and compares its size with the manifest's; adds each fault to
  // AFalhas. Returns the bytes read.
  uint64_t Conferir(const TAcompanhamento& AAcompanhamento, std::vector<std::string>& AFalhas);

  const TManifestoCopia& Manifesto() const;
  // The copies read, this one first (by name; "." is this copy).
  std::vector<std::string> Copias() const;
  uint64_t Itens() const;

 private:
  struct TImpl;
  explicit TPlanoCadeia(std::unique_ptr<TImpl> AImpl);
  std::unique_ptr<TImpl> FImpl;
};

// What a verification of a point found.
struct TVerificacaoPonto {
  std::vector<std::string> Copias;  // the copies read, by name ("." first)
  uint64_t Itens = 0, Bytes = 0;
  std::vector<std::string> Falhas;  // empty: the point can be restored
};

// Reads back every copy the point ACopia needs: each copy present, each
// file and link the manifest places in it there, its CRC (an archive's) and
// its size the manifest's. A copy without a manifest is read whole. Raises
// only when ACopia itself or its manifest cannot be read, or is forged;
// everything else is a fault in the result.
TVerificacaoPonto VerificarPonto(const std::string& ACopia, const std::string& ASenha,
                                 const TAcompanhamento& AAcompanhamento = {});

}  // namespace velmarith
