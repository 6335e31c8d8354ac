#pragma once
// The options dialog: the installation's identification and the recipients
// of the failure mails, in section DADOS of config.ini; the time of the daily
// summary mail; and the mail account (the installation's email.ini), which
// it edits only when this user may write that file.

#include <QDialog>
#include <string>

#include "Comum/ContaEmail.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace velmarith {

class TfrmManOpcoes : public QDialog {
  Q_OBJECT
 public:
  // AArquivoEmail: the mail account's file (empty: the installation's).
  explicit TfrmManOpcoes(std::string ADiretorio, QWidget* APai = nullptr,
                         std::string AArquivoEmail = {});

  // Loads, shows modally; true only when the options were confirmed and saved.
  bool Executar();
  void Carregar();
  // "Confirmar": validate, write, close. Failures are raised.
  void Confirmar();
  // "Testar e-mail": one mail through the account as the dialog shows it, to
  // the recipients typed; the server's reply is shown. Failures are raised.
  void TestarEmail();
  bool Resultado() const { return FResultado; }
  bool ContaEditavel() const { return FContaEditavel; }

  QLineEdit* edtIdentificacaoGeral = nullptr;
  QPlainTextEdit* edtDestinatarios = nullptr;
  QCheckBox* chkResumoDiario = nullptr;
  QTimeEdit* edtResumoDiario = nullptr;
  QGroupBox* gpbContaEmail = nullptr;
  QLineEdit* edtRemetente = nullptr;
  QLineEdit* edtServidorEmail = nullptr;
  QSpinBox* edtPortaEmail = nullptr;
  QLineEdit* edtSenhaEmail = nullptr;
  QLineEdit* edtCertificadosCa = nullptr;
  QLabel* lblContaEmail = nullptr;
  QPushButton* btnTestarEmail = nullptr;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnCancelar = nullptr;

 protected:
  bool eventFilter(QObject* AObjeto, QEvent* AEvento) override;

 private:
  void Validar();
  void Gravar();
  void CarregarConta();
  // The account as the dialog shows it; an empty password box keeps the
  // stored password.
  TContaEmail Conta() const;

  std::string FDiretorio;
  std::string FArquivoEmail;
  bool FResultado = false;
  bool FContaEditavel = false;
  std::string FSenhaGravada;  // never shown
};

}  // namespace velmarith
