#pragma once
// The schedule, destination, keep-count and zip fields that the database
// and the file task editors share, with their dependent states:
// the zip password and its encryption are enabled only while "Compactar" is
// checked (and any change of that box empties the password); "Manter" is enabled only while the
// time-stamp box is checked (unchecking it sets 1) and no retention by age is set; the
// retention by age (QuadroRetencao.h) only while the time-stamp box is checked.

#include <QWidget>
#include <array>

#include "Comum/Tarefas/DadosTarefa.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QLabel;
class QSpinBox;
class QTimeEdit;
class QToolButton;

namespace velmarith {

class TQuadroRetencao;

class TQuadroAgendamento : public QWidget {
  Q_OBJECT
 public:
  explicit TQuadroAgendamento(QWidget* APai = nullptr);

  // Fills the fields from a stored task. Checking "Compactar" empties the
  // zip password, so the password comes after it; unchecking the time-stamp
  // box sets "Manter" to 1, so that box comes after the keep count.
  void Carregar(const TAgendamento& AAgendamento);
  void DefinirDias(const TDiasSemana& ADias);
  void DefinirHorario(const std::string& AHorario);
  void DefinirDestino(const std::string& ADestino);
  void DefinirManter(const std::string& AManter);
  void DefinirCompactar(bool ACompactar);
  void DefinirSenhaZip(const std::string& ASenha);
  void DefinirCriptografiaZip(TCriptografiaZip ACriptografia);
  void DefinirMarcaTempo(bool AUtilizar);
  // The state when the dialog is shown: "Manter" and the retention follow
  // the time-stamp box, "Manter" the retention.
  void AtualizarEstados();

  TAgendamento Agendamento() const;

  // The controls, by their names, for the tab order and the tests.
  std::array<QCheckBox*, 7> edtDiasSemana{};
  QGroupBox* gpbDiasSemana = nullptr;
  QTimeEdit* edtHorario = nullptr;
  QLineEdit* edtDestino = nullptr;
  QToolButton* btnDestino = nullptr;
  QCheckBox* chkUtilizarMarcaTempo = nullptr;
  QSpinBox* edtManter = nullptr;
  // The hint beside "Manter"; it says so when the file holds no number there.
  QLabel* lblManter = nullptr;
  QCheckBox* chkCompactar = nullptr;
  QLineEdit* edtSenhaZip = nullptr;
  QComboBox* cmbCriptografiaZip = nullptr;
  QCheckBox* chkEmailSucesso = nullptr;
  QCheckBox* chkRecuperarPerdidas = nullptr;
  TQuadroRetencao* quadroRetencao = nullptr;  // beside "Manter"

 private:
  void edtDestinoPropertiesButtonClick();
  void chkCompactarPropertiesChange();
  void chkUtilizarMarcaTempoPropertiesEditValueChanged();

  bool FRetencaoNoArquivo = false;  // written back as it was read
};

}  // namespace velmarith
