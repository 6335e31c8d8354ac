#pragma once
// Small controls the manager's windows share.

#include <QStyledItemDelegate>
#include <QTableView>
#include <QValidator>

class QLineEdit;

namespace velmarith {

// Turns typed letters to upper case, as the name boxes require.
class TValidadorMaiusculas : public QValidator {
  Q_OBJECT
public:
  using QValidator::QValidator;
  State validate(QString& ATexto, int& APosicao) const override;
};

void UsarMaiusculas(QLineEdit* ACaixa);

// A read-only grid of whole rows: row indicator, no cell focus frame, rows
// that grow to fit multi-line text, and "<Sem dados para exibir>" when it has
// no rows.
class TGradeDados : public QTableView {
  Q_OBJECT
public:
  explicit TGradeDados(QWidget* APai = nullptr);
  // Call after the model was refilled: fits the rows to their text.
  void AjustarLinhas();

protected:
  void paintEvent(QPaintEvent* AEvento) override;
};

}  // namespace velmarith
