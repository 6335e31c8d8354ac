#pragma once
// The connect dialog "Configurar" of the database task editor: the user
// enters the connection, the dialog opens a real connection with it and
// accepts only when that succeeded.

#include <QDialog>
#include <string>

#include "Comum/Tarefas/TestesConexao.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velmarith {

class TfrmManConexao : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmManConexao(const TParametrosConexao& AInicial, QWidget* APai = nullptr);

  // The values with which the connection was opened (after Accepted).
  TParametrosConexao Parametros() const;

  QComboBox* cbxFornecedor = nullptr;
  QLineEdit* edtUsuario = nullptr;
  QLineEdit* edtSenha = nullptr;
  QLineEdit* edtServidor = nullptr;
  QSpinBox* edtPorta = nullptr;
  QLineEdit* edtBanco = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancelar = nullptr;

 private:
  void btnOkClick();
};

}  // namespace velmarith
