#pragma once
// Walks a directory tree depth first, parents before children, in the order
// the file system lists each directory. A symbolic link inside the tree is
// handed over as a link and never followed: a user who owns a folder of the
// source could otherwise link to files only the service may read. The root
// itself is followed when it is a link (the administrator named it). The
// walk does not enter a directory already on the way down (a loop through a
// bind mount) nor any of AExcluir (the backup's own destination, staging
// folder or target inside its source). Entries that may not be read (access
// denied, in use) and special files (pipes, sockets, devices) are passed
// over; any other failure to read the tree (an I/O error) is raised, so a
// backup never looks complete when the disk let it down.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmarith::FileManager {

struct TVisitaArvore {
  // ARelativo: the path below the root, "/" separated, without a leading "/".
  std::function<void(const std::filesystem::path& ADisco, const std::string& ARelativo)> Diretorio;
  std::function<void(const std::filesystem::path& ADisco, const std::string& ARelativo)>
      FimDiretorio;  // after the directory's contents; may be empty
  std::function<void(const std::filesystem::path& ADisco, const std::string& ARelativo)> Arquivo;
  std::function<void(const std::filesystem::path& ADisco, const std::string& ARelativo)> Link;
  // A directory or entry passed over because it may not be read (ACodigo:
  // its errno); may be empty.
  std::function<void(const std::filesystem::path& ADisco, int ACodigo)> Ilegivel;
};

void PercorrerArvore(const std::filesystem::path& ARaiz, const TVisitaArvore& AVisita,
                     const std::vector<std::filesystem::path>& AExcluir = {});

// True for the failures that only mean "this file may not be read now"
// (access denied, locked, in use): a copied tree passes such files over.
// Anything else (a full disk, an I/O error) fails the copy.
bool FalhaDePassagem(int ACodigo);

// The last component of a path: the text after its last "/"; empty for a
// path that ends with "/".
std::string UltimoComponente(const std::string& ACaminho);

}  // namespace velmarith::FileManager
