#pragma once
// Which of the items walked for an archive copy are written into it, and the
// manifest the copy carries. The packing fills the manifest's items in the
// order it walked them, each with its status as walked (lstat: a link is
// not followed; a source named by itself is), and leaves out of them every
// file the writer did not keep (unreadable, or changing every time it was
// read): such a file is taken again by the next run. Used on the job's
// thread.

#include <functional>
#include <string>

#include "Comum/ManifestoCopia.h"

namespace velmarith {

struct TSelecaoCopia {
  // Called for every file walked, with its name in the copy and its status
  // (Copia "."); returns the name of the copy that already holds that
  // version (the file is then not written), or empty to write it. Empty: every
  // file is written. Folders and links are always written.
  std::function<std::string(const TItemManifesto& AItem)> Guardado;
  // The header the manifest is written with; its items are the packing's.
  TManifestoCopia Manifesto;
  // The files written into the copy (Copia "."), after the packing.
  uint64_t ArquivosGravados = 0;
};

}  // namespace velmarith
