#pragma once
// The service's file routines: existence tests, copy, delete, create, listing
// by mask, sorting paths, the temporary directory. Every failure is an
// exception carrying the message the event log shows.

#include <string>
#include <vector>

#include "Arquivos/FileManager.Entity.h"

namespace velmarith {
class TAvisosCopia;
class TCancelamento;
class TManifestoPasta;
class TRegistroCopia;
}  // namespace velmarith

namespace velmarith::FileManager {

// A symbolic link counts as what it points to.
bool IsFile(const std::string& ACaminho);
bool IsDirectory(const std::string& ACaminho);

// Copies the file or the directory tree AOrigem into the folder ADestino
// (which ends with "/"). A directory whose path ends with "/" has its
// contents copied straight into ADestino. Inside a tree, files always replace
// existing ones, and a file or folder that may not be read is skipped; a
// single file is replaced only when ASobrescrever is true. Times and
// permissions are kept. Only a whole copy of a file, of a version nothing
// wrote to while it was read, ever holds the file's final name: a file whose
// name is free is created there exclusively and removed again unless it
// ends whole; one that replaces a file is written under a hidden name
// beside it and renamed over the old one only when whole. A file written to
// meanwhile is copied again (three times at most), and one that keeps
// changing is left as it was in the destination. A crash can leave a new
// file cut short under its name: with mode 0600 and the time of its
// writing, in a copy that never got its history entry (a time-stamped copy
// is still under its hidden name then, and the next run removes it).
// What was skipped or left is told to AAvisos (when given), in the order of
// the walk. Failures name the path. Links inside a tree are copied as
// links; a source that is a link is followed. Folders in AExcluir are left
// out of the walk. A source that is neither a folder nor a regular file (a
// pipe, a device) is refused. The files of a tree are copied on every core
// while the tree is walked (see CopiaParalela.h): the first failure stops
// the copy and is raised. A cancelled run (ACancelamento, when given) stops
// before the next file or folder with ETarefaCancelada; the files being
// copied are finished first. Every file placed is noted in ARegistro (when
// given) for the copy's check. AAvisos and ARegistro are used by one thread
// at a time; the call returns when every thread it started has ended.
// With AManifesto (a time-stamped copy), every item walked is measured
// into it first, and only what it says is to be written is copied (a file
// an earlier copy holds is not; the manifest's name is never taken from
// the sources).
bool Copy(const std::string& AOrigem, const std::string& ADestino, bool ASobrescrever,
          const std::vector<std::string>& AExcluir = {}, TAvisosCopia* AAvisos = nullptr,
          const TCancelamento* ACancelamento = nullptr, TRegistroCopia* ARegistro = nullptr,
          TManifestoPasta* AManifesto = nullptr);

// Deletes a file, or a directory (with its contents when ARecursivo). Links
// are removed, never followed, inside a deletion.
bool Delete(const std::string& ACaminho, bool ARecursivo);

// Creates the directory and its missing parents; fails when it exists. With
// AForcar a directory that cannot be created is not reported here.
bool CreateDirectory(const std::string& ACaminho, bool AForcar);

// Appends the entries of ADiretorio whose names match AMascara ("?" one
// character, "*" any run) to AArquivos; false when none matched.
bool GetFiles(const std::string& ADiretorio, const std::string& AMascara, TArquiveList& AArquivos,
              bool ARecursivo);

// The temporary directory, ending with "/".
std::string GetTempDirectory();

// Appends the paths of AArquivos, sorted without regard to case, to ATextos.
void ToStrings(const TArquiveList& AArquivos, std::vector<std::string>& ATextos, bool AAscendente);

// Wildcard match of one name ("?" one character, "*" any run), as GetFiles.
bool CorrespondeMascara(const std::string& ANome, const std::string& AMascara);

}  // namespace velmarith::FileManager
