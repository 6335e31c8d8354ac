#pragma once
// Pruning of a file task's time-stamped copies in its destination folder:
// the task's keep count or retention by age decides which restore points
// stay, and every copy a kept point needs stays with it. What a copy needs
// is read from its manifest (NOME_MANIFESTO at the top of the archive,
// decrypted with the task's password, or of the folder): the copies its
// items name. A copy without a manifest (made by an older version) needs
// nothing. A copy whose manifest cannot be read is never deleted on that
// doubt, nor any older copy it may need; AAvisar is told so, once per copy.
//
// Runs on the file job's thread. A copy that cannot be deleted raises
// ErroSistema (from Delete); reading a manifest raises nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Comum/RetencaoCopias.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

// Where a warning goes: its text and the event type (always a warning).
using TAvisoPoda = std::function<void(const std::string& ATexto, uint16_t ATipo)>;

// The task's copies (ANome_<stamp>.zip when ACompactado, else folders
// ANome_<stamp>) directly in ADiretorio (ending with the separator), with
// what each needs. Another task's copies, or names whose stamp is not a
// real date and time, are not among them.
std::vector<TPontoRestauracao> LerPontos(const std::string& ADiretorio, const std::string& ANome,
                                         bool ACompactado, const TSenhaZip& ASenha,
                                         const TAvisoPoda& AAvisar);

// Prunes them by ARegra (nothing when it prunes nothing); AProtegido, the
// copy just made (its path or bare name), is never deleted and counts among
// those kept. Returns the points read before any was deleted, for the
// off-site step to prune by the same needs; empty when nothing is pruned.
std::vector<TPontoRestauracao> PodarCopias(const std::string& ADiretorio, const std::string& ANome,
                                           bool ACompactado, const TSenhaZip& ASenha,
                                           const TRegraRetencao& ARegra,
                                           const std::string& AProtegido,
                                           const TAvisoPoda& AAvisar);

}  // namespace velmarith
