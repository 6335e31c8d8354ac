#pragma once
// The archive writer's view of what it adds: a file, folder or link of the
// disk read into the fields its entry records (name in UTF-8, time, Unix
// permissions and type). Used by the writer's thread only.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace velmarith::zip {

struct TEntradaDisco {
  std::string Caminho;
  std::string Nome;
  bool Diretorio = false;
  bool Link = false;
  std::string AlvoLink = {};  // a link's data: its target, as readers restore it
  time_t Modificacao = 0;
  uint32_t Permissoes = 0;
  uint32_t Uid = 0, Gid = 0;  // the owner's ids
  uint64_t Tamanho = 0;
  std::function<std::string()> Gerar = {};  // an entry the program makes, not of the disk
};

// A file or folder (ADiretorio) at ACaminho as entry ANome; raises EvmErro
// naming the path when it cannot be read.
TEntradaDisco LerEntrada(const std::string& ACaminho, const std::string& ANome, bool ADiretorio);
// A link entry: the Unix link type with every permission, the target as its
// data, as Unix zip tools store it, so readers make a link again.
TEntradaDisco LerLink(const std::string& ACaminho, const std::string& ANome);
// A file that went away or became unreadable between the listing and its
// reading is left out, as one unreadable at the listing is.
bool Omissivel(int ACodigo);
// The entry's external attributes: Unix mode and type, and the MS-DOS
// folder and read-only attributes Windows readers look at.
uint32_t AtributosExternos(const TEntradaDisco& AEntrada);

}  // namespace velmarith::zip
