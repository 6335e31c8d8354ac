#pragma once
// Restores a file backup (a ZIP archive of ours, or a folder copy) into a
// folder the user picks.
//
// A new folder (the default) is filled under a hidden name beside it and
// renamed to its name only when complete: a failure or a cancel leaves
// nothing under the final name. An existing folder (the original place) is
// restored into only when the caller says the user confirmed it: the files
// are first unpacked into a hidden folder inside it, then moved into place,
// replacing files of the same names; a failure or cancel while unpacking
// leaves the folder as it was.
//
// Archive entries that would land outside the folder (absolute names, "..")
// are refused; links are made last, and every name is reached without
// following a link, so nothing is ever made through one: an archive whose
// entry would pass through a link (a link "a", then "a/x") fails naming it.
// Files and folders get the permission bits and modification times recorded
// (the exact time of the extended timestamp field where the archive has it,
// else the MS-DOS time), not through the umask: a file of mode 000 is
// written, then closed to everyone. Folders get theirs last, the deepest
// first, once nothing more goes into them. Set-uid, set-gid and sticky bits
// are never restored; the report names the files and folders that lost
// them. Owners are not restored: what is restored belongs to the account
// restoring it.

#include <string>

#include "Restauracao/Acompanhamento.h"

namespace velmarith {

struct TPedidoRestauracaoPasta {
  std::string Origem;                // a .zip archive or a folder copy
  std::string SenhaZip;              // the archive's password, as the task stores it
  std::string Destino;               // the folder to restore into
  bool SubstituirExistente = false;  // the user confirmed restoring into an existing folder
};

TRelatorioRestauracao RestaurarPasta(const TPedidoRestauracaoPasta& APedido,
                                     const TAcompanhamento& AAcompanhamento = {});

}  // namespace velmarith
