#pragma once
// What a copy of the sources had to leave out without failing: files and
// folders the service may not read, and files that kept changing while they
// were read. A run that made its backup with any of these ends "com avisos",
// with one warning that names them.
//
// Filled on the thread that runs the copy.

#include <cstddef>
#include <string>
#include <vector>

namespace velmarith {

class TAvisosCopia {
 public:
  // ACaminho could not be read (ACodigo: its errno): left out of the copy.
  // One that went away (ENOENT) is no source any more and not told.
  void Ilegivel(const std::string& ACaminho, int ACodigo);
  // ACaminho changed every time it was read: no version of it in the copy
  // (a folder copy keeps what an earlier run copied of it).
  void Alterado(const std::string& ACaminho);
  // ACaminho has the name the copy's manifest takes at its top: never
  // written there, so no source can stand in for the manifest.
  void Reservado(const std::string& ACaminho);

  bool Vazio() const { return FIlegiveis.empty() && FAlterados.empty(); }
  // The warning event's text: the counts, and each path with its reason
  // (the first MAXIMO_NOMEADOS of each kind; the count says how many more).
  std::string Texto() const;
  // One line for the history and the state: the counts alone.
  std::string Resumo() const;

  static constexpr size_t MAXIMO_NOMEADOS = 50;

 private:
  std::vector<std::string> FIlegiveis;  // "path (reason)"
  std::vector<std::string> FAlterados;
};

}  // namespace velmarith
