#pragma once
// Which of a task's copies (its restore points) stay when it prunes: the
// keep count (manter) or retention by age, and in both cases every copy a
// kept point needs (the full and the increments under an incremental, the
// full under a differential). The same rule serves file tasks, database
// tasks (whose copies need nothing) and the off-site copies.
//
// Pure: no clock, no files. Times are local wall-clock times as the copies'
// stamps give them (yyyymmdd_hhnnss). Raises nothing. Any thread.

#include <optional>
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

// What a task keeps: its keep count (manter) and its retention by age. An
// int alone is the keep count, which is all a task had before.
struct TRegraRetencao {
  int Manter = 0;
  TRetencaoIdade Idade;
  TRegraRetencao(int AManter = 0, TRetencaoIdade AIdade = {})  // NOLINT: an int is the count
      : Manter(AManter), Idade(AIdade) {}
  // False: nothing is ever deleted.
  bool Poda() const { return Manter > 0 || Idade.Ativa(); }
};

// One copy of the task in its destination.
struct TPontoRestauracao {
  std::string Nome;   // the copy's name in the destination (file or folder)
  TDataHora Momento;  // from its stamp
  // The other copies (by Nome) it cannot be restored without; empty for a
  // full copy and for every database copy.
  std::vector<std::string> Depende;
  // What it needs is not known (its manifest could not be read; an off-site
  // copy whose local twin is gone): while it stays, every older copy back to
  // the newest older one known to need nothing stays too.
  bool Incerto = false;
  // Stays whatever the rule says (a copy whose manifest could not be read).
  bool Fixo = false;
};

// The names of the copies to delete, oldest first ("older": earlier
// Momento, then Nome). With ARetencao active it rules; else the AManter
// newest points stay (0 or less: none is deleted), AProtegido counting
// among them. The copy named AProtegido (the one just made), every Fixo
// copy and every copy a kept point depends on, directly or through another
// kept copy, are never deleted: every copy left can be restored as far as
// its chain still reaches. A point that depends on a copy missing from
// APontos is judged by the rule like any other (its chain was already
// broken; keeping it for that alone would keep it for ever), and while it
// stays, the copies it names that are there stay too.
std::vector<std::string> CopiasARemover(const std::vector<TPontoRestauracao>& APontos, int AManter,
                                        const TRetencaoIdade& ARetencao,
                                        const std::string& AProtegido = {});

// The time of a copy from its name: the last "_yyyymmdd_hhnnss" in it, a
// real date and time. None for a name without one (a fixed-name copy).
std::optional<TDataHora> MomentoNoNome(const std::string& ANome);

}  // namespace velmarith
