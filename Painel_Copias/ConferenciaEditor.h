#pragma once
// What the editors share when they are confirmed or left: every problem
// shown at once with the focus on the first one's control, and a question
// before edits are thrown away. Window thread only.

#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "Comum/Tarefas/ValidacaoTarefa.h"

class QWidget;

namespace velmarith {

class TQuadroAgendamento;
class TQuadroCopiaExterna;

// One problem and the control the user corrects it in.
using TProblemaControle = std::pair<QWidget*, std::string>;

// Does nothing when AProblemas is empty. Otherwise moves the focus to the
// first problem's control (bringing its tab to the front) and raises one
// EvmErro with every message, one per line, in the order given (a single
// problem: its message alone).
void LevantarProblemas(const std::vector<TProblemaControle>& AProblemas);

// The control of the schedule or off-site frame a problem belongs to;
// nullptr for the editors' own fields.
QWidget* ControleDosQuadros(TCampoTarefa ACampo, const TQuadroAgendamento& AAgendamento,
                            const TQuadroCopiaExterna& ARemoto);

// Escape, "Cancelar" and the window's close: true, without asking, when
// nothing changed; otherwise whether the user agreed to discard the edits
// (the question defaults to "No").
bool DescartarEdicoes(QWidget* AJanela, bool AAlterado);

}  // namespace velmarith
