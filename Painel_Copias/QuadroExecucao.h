#pragma once
// The file task editor's kind of run: Completa, Incremental or Diferencial,
// each with one sentence saying what it copies and what a restore needs, and
// when a full run is made anyway (every N runs, on chosen days). Incremental
// and Diferencial are enabled only while the schedule's time-stamp box is
// checked (each run is a copy of its own in the chain); the full-run
// settings only while the kind is not Completa. Window thread only.

#include <QWidget>
#include <array>

#include "Comum/Tarefas/DadosTarefa.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace velmarith {

class TQuadroExecucao : public QWidget {
  Q_OBJECT
 public:
  explicit TQuadroExecucao(QWidget* APai = nullptr);

  void Carregar(const TExecucaoArquivo& AExecucao);
  TExecucaoArquivo Execucao() const;
  // The schedule's time-stamp box changed (or the dialog is shown).
  void DefinirMarcaTempo(bool AUtilizar);
  // The control of the kind chosen, for a problem with it.
  QWidget* ControleTipo() const;

  QRadioButton* rdbCompleta = nullptr;
  QRadioButton* rdbIncremental = nullptr;
  QRadioButton* rdbDiferencial = nullptr;
  QLabel* lblMarcaTempo = nullptr;  // why the two are off
  QGroupBox* gpbCompleta = nullptr;
  QSpinBox* edtCompletaACada = nullptr;
  QLabel* lblCompletaACada = nullptr;  // beside it; says so when the file held a count it cannot
  std::array<QCheckBox*, 7> edtCompletaDias{};

 private:
  void AtualizarEstados();

  bool FMarcaTempo = true;
  bool FNoArquivo = false;  // written back as it was read
};

}  // namespace velmarith
