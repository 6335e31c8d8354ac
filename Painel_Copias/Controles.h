#pragma once
// Small controls the manager's windows share.

#include <QStyledItemDelegate>
#include <QTableView>
#include <QValidator>
#include <array>

class QCheckBox;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace velmarith {

// The frame of every dialog: a title bar without buttons.
inline constexpr Qt::WindowFlags JANELA_DIALOGO =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// The confirm (default button: Enter) and cancel (Escape) buttons at the
// bottom right; cancel closes the dialog without a result.
QHBoxLayout* CriarBotoes(QDialog* ADialogo, const QString& AConfirmar, const QString& ACancelar,
                         QPushButton*& ABtnConfirmar, QPushButton*& ABtnCancelar);

// Fixes the dialog's size: the size it was designed for, or what its layout
// needs with this desktop's fonts where that is more, so that a larger font
// or a scaled screen never cuts a text; word-wrapped labels get the height
// they take at the dialog's width. Call once the layout is complete, and
// again with size() when a text changed.
void FixarTamanho(QDialog* ADialogo, QSize ATamanho);

// The seven day boxes in a row inside AGrupo, Sunday first (TDiasSemana's
// order): the schedule's days and a full run's days look alike.
std::array<QCheckBox*, 7> CriarDiasSemana(QGroupBox* AGrupo);

// Turns typed letters to upper case, as the name boxes require.
class TValidadorMaiusculas : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& ATexto, int& APosicao) const override;
};

void UsarMaiusculas(QLineEdit* ACaixa);

// Places the window in the middle of the screen its parent is on (the
// primary screen without a parent), wherever the parent stands.
void CentralizarNaTela(QWidget* AJanela);

// A read-only grid of whole rows: row indicator, no cell focus frame, rows
// that grow to fit multi-line text, and "<Sem dados para exibir>" when it has
// no rows.
class TGradeDados : public QTableView {
  Q_OBJECT
 public:
  explicit TGradeDados(QWidget* APai = nullptr);
  // Call after the model was refilled: fits the rows to their text.
  void AjustarLinhas();
  // The height the grid asks of its layout (0: the view's own); it still
  // takes whatever room the layout gives it.
  void DefinirAlturaPreferida(int AAltura) { FAlturaPreferida = AAltura; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* AEvento) override;

 private:
  bool FAjustePendente = false;
  int FAlturaPreferida = 0;
};

}  // namespace velmarith
