#pragma once
// Retention by age, beside the keep count of both task editors: the last
// copy of each of the last N days, weeks, months and years is kept. Any
// count above 0 replaces the keep count ("Manter"), which the schedule frame
// then disables. Off without time stamps: a task that always writes the same
// copy has nothing to keep by age. Window thread only.

#include <QWidget>

#include "Comum/RetencaoCopias.h"

class QLabel;
class QSpinBox;

namespace velmarith {

class TQuadroRetencao : public QWidget {
  Q_OBJECT
 public:
  explicit TQuadroRetencao(QWidget* APai = nullptr);

  // The boxes hold 0..RETENCAO_MAXIMA: a stored count outside shows clamped,
  // and the note under the boxes says so (it is written as shown).
  void Carregar(const TRetencaoIdade& ARetencao);
  TRetencaoIdade Retencao() const;

  QSpinBox* edtReterDiarias = nullptr;
  QSpinBox* edtReterSemanais = nullptr;
  QSpinBox* edtReterMensais = nullptr;
  QSpinBox* edtReterAnuais = nullptr;
  QLabel* lblRetencao = nullptr;  // what the counts do

 signals:
  // A count changed; AAtiva: some count is above 0.
  void RetencaoAlterada(bool AAtiva);
};

}  // namespace velmarith
