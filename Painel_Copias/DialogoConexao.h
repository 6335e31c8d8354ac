#pragma once
// The connect dialog "Configurar" of the database task editor: the user
// enters the connection, the dialog opens a real connection with it and
// accepts only when that succeeded.

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velmarith {

struct TParametrosConexao {
  std::string Servidor, Usuario, Senha, Banco;
  unsigned Porta = 3306;
};

// Opens a connection to the MySQL/MariaDB server and closes it again.
// Raises EvmErro with the server's message when it cannot be opened.
void TestarConexao(const TParametrosConexao& AParametros);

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
