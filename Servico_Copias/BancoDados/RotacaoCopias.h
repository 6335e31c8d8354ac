#pragma once
// Pruning of a database task's older copies in its destination folder.

#include <string>

#include "Comum/RetencaoCopias.h"

namespace velmarith {

// The names this task writes: its fixed name (base + extension) and its
// time-stamped names (base + "_" + database + "_" + yyyymmdd_hhnnss +
// extension). A copy of another task whose base name merely begins with
// this one's is not among them.
bool CopiaDaTarefa(const std::string& ANome, const std::string& ABase, const std::string& ABanco,
                   const std::string& AExtensao);

// True when a copy named ANomeFinal is already there and pruning the task's
// copies down to AManter before the new one arrives would delete it: the
// new copy then takes its place (with time stamps off and AManter 1, every
// run replaces the previous copy).
bool SubstituiCopiaAnterior(const std::string& APasta, const std::string& ABase,
                            const std::string& ABanco, const std::string& AExtensao,
                            const std::string& ANomeFinal, int AManter);

// Deletes the task's copies in APasta, the oldest first (by the stamp in
// the name; the fixed-name copy before all), until AManter remain; the new
// copy AArquivoNovo (a bare name) is never deleted and counts among them.
// AManter 0 or below deletes nothing. With ARetencao active, it decides
// instead over the time-stamped copies (the fixed-name one stays). A name
// whose stamp is no real date and time is left alone. A copy that cannot be
// deleted raises the system's error.
void RodarCopias(const std::string& APasta, const std::string& ABase, const std::string& ABanco,
                 const std::string& AExtensao, const std::string& AArquivoNovo, int AManter,
                 const TRetencaoIdade& ARetencao = {});

}  // namespace velmarith
