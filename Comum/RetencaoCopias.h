#pragma once
// Which of a task's copies (its restore points) stay when it prunes: the
// keep count (manter) or retention by age, and in both cases every copy a
// kept point needs (the full and the increments under an incremental, the
// full under a differential). The same rule serves file tasks, database
// tasks (whose copies need nothing) and the off-site copies.
//
// Pure: no clock, no files. Times are local wall-clock times as the copies'
// stamps give them (yyyymmdd_hhnnss). Raises nothing. Any thread.

#include <string>
#include <vector>

#include "Comum/DataHora.h"

namespace velmarith {

// Retention by age (keys reter_diarias, reter_semanais, reter_mensais,
// reter_anuais): the last copy of each of the last Diarias days, Semanais
// weeks, Mensais months and Anuais years that have copies, as restic's
// forget --keep-daily/--keep-weekly/--keep-monthly/--keep-yearly decides.
// Weeks are ISO weeks (Monday first). All 0: the keep count rules.
struct TRetencaoIdade {
  int Diarias = 0, Semanais = 0, Mensais = 0, Anuais = 0;
  bool Ativa() const { return Diarias > 0 || Semanais > 0 || Mensais > 0 || Anuais > 0; }
  bool operator==(const TRetencaoIdade&) const = default;
};

// One copy of the task in its destination.
struct TPontoRestauracao {
  std::string Nome;   // the copy's name in the destination (file or folder)
  TDataHora Momento;  // from its stamp
  // The other copies (by Nome) it cannot be restored without; empty for a
  // full copy and for every database copy.
  std::vector<std::string> Depende;
};

// The names of the copies to delete, oldest first. With ARetencao active it
// rules; else AManter newest points stay (0 or less: none is deleted). The
// copy named AProtegido (the one just made) and every copy a kept point
// depends on are never deleted. A point that depends on a copy missing from
// APontos is kept as it is (the chain was already broken; deleting more
// loses nothing but the user's chance to restore what is left).
std::vector<std::string> CopiasARemover(const std::vector<TPontoRestauracao>& APontos, int AManter,
                                        const TRetencaoIdade& ARetencao,
                                        const std::string& AProtegido = {});

}  // namespace velmarith
