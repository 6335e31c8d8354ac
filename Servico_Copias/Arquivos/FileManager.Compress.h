#pragma once
// Packs a list of files and directories into one ZIP archive.

#include <string>
#include <vector>

#include "Arquivos/FileManager.Entity.h"
#include "Zip/CriptografiaZip.h"
#include "Zip/EscritorZip.h"

namespace velmarith {
class TAvisosCopia;
class TCancelamento;
class TChavesAesZip;
struct TSelecaoCopia;
}  // namespace velmarith

namespace velmarith::FileManager {

// Each source file is stored under its own name, each source directory as a
// folder of its own name with its whole tree (a directory given with a
// trailing "/" has its contents at the top). Sources meet as copies into one
// folder would: a later file replaces an earlier one of the same name, and
// directories of the same name merge; a file and a folder of one name fail,
// naming it. Files and folders that cannot be read inside a tree, and files
// that keep changing while they are read, are passed over and told to
// AAvisos (when given). An existing archive at AArquivoZip is added to
// (entries of the same name replaced, others kept). ASenha (empty for none)
// encrypts every entry in its scheme. A link inside a tree is stored as a
// link entry (its target as the data), never followed; folders in AExcluir
// are left out. AChaves (optional) keeps the AES keys derived, for the
// verification that reads the archive back. AProgresso (optional) follows
// the packing (TProgressoZip). A cancelled run (ACancelamento, when given)
// stops the writing with ETarefaCancelada and leaves no archive. ASelecao
// (optional) chooses the files written and has the archive carry its
// manifest, last (SelecaoCopia.h); a source item of the manifest's name at
// the top is then passed over and told to AAvisos.
bool CompressFiles(const TArquiveList& AArquivos, const std::string& AArquivoZip,
                   const TSenhaZip& ASenha, const std::vector<std::string>& AExcluir = {},
                   TChavesAesZip* AChaves = nullptr, TAvisosCopia* AAvisos = nullptr,
                   const TProgressoZip& AProgresso = {},
                   const TCancelamento* ACancelamento = nullptr, TSelecaoCopia* ASelecao = nullptr);

}  // namespace velmarith::FileManager
