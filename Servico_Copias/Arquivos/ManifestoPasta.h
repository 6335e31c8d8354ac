#pragma once
// The manifest of a time-stamped folder copy, gathered while the copy walks
// its sources: each item's status as walked (lstat; a source named by
// itself is followed), and for a file the holder of that version the
// selection gives (SelecaoCopia.h): a file already held by an earlier copy
// is not copied. An item named NOME_MANIFESTO at the top of the copy, and
// what lies under a folder of that name, is passed over (told to the
// copy's warnings), so no source can stand in for the manifest. After the
// copy, Gravar keeps of the files meant for this copy only those the copy
// placed (ARegistro) and writes the manifest last, durable, at the copy's
// top. Used on the walking thread only. Errors are EOSError / EvmErro.

#include <string>
#include <unordered_map>

#include "Arquivos/SelecaoCopia.h"

namespace velmarith {

class TAvisosCopia;
class TRegistroCopia;

class TManifestoPasta {
 public:
  explicit TManifestoPasta(TSelecaoCopia& ASelecao) : FSelecao(ASelecao) {}

  // Whether the item ANome (its path in the copy, "/" separated; AADisco on
  // disk) is to be written into the copy. AAvisos (may be null) hears of a
  // reserved name, or of an item gone or unreadable while measured.
  bool Pasta(const std::string& ANome, const std::string& ADisco, bool ASeguirLink,
             TAvisosCopia* AAvisos);
  bool Link(const std::string& ANome, const std::string& ADisco, TAvisosCopia* AAvisos);
  bool Arquivo(const std::string& ANome, const std::string& ADisco, bool ASeguirLink,
               TAvisosCopia* AAvisos);

  // The selection's manifest gets the items; written as NOME_MANIFESTO into
  // ACopia (the copy's top, ending in "/"), flushed with its folder.
  void Gravar(const std::string& ACopia, const TRegistroCopia& ARegistro);

 private:
  bool Medir(char ATipo, const std::string& ANome, const std::string& ADisco, bool ASeguirLink,
             TAvisosCopia* AAvisos);

  TSelecaoCopia& FSelecao;
  std::vector<TItemManifesto> FItens;
  std::unordered_map<std::string, size_t> FIndice;  // path -> item; a later source replaces
};

// True for the path in a copy the manifest owns, or one under it.
bool NomeReservado(const std::string& ANome);

}  // namespace velmarith
