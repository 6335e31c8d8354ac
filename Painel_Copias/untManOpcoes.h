#pragma once
// The options dialog: the installation's identification and the recipients
// of the failure mails, in section DADOS of config.ini; the time of the daily
// summary mail; and the mail account (the installation's email.ini), which
// it edits only when this user may write that file.

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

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
  // AMotivo: a sentence on why the dialog opened, shown above the fields.
  bool Executar(const QString& AMotivo = {});
  void Carregar();
  // "Confirmar": validate, write, close. Failures are raised.
  void Confirmar();
  // "Testar e-mail": one mail through the account as the dialog shows it, to
  // the recipients typed, sent on a worker thread while the window stays
  // responsive; the same button then reads "Cancelar teste" and cuts the
  // test short. The server's reply or the failure is shown in lblTesteEmail
  // and in a box, and TesteEmailConcluido is emitted. An incomplete account
  // is raised at once.
  void TestarEmail();
  bool TestandoEmail() const { return FTeste != nullptr; }
  ~TfrmManOpcoes() override;
  bool Resultado() const { return FResultado; }
  bool ContaEditavel() const { return FContaEditavel; }

  // Why the dialog opened by itself (incomplete settings at start); hidden
  // when the user asked for it.
  QLabel* lblMotivo = nullptr;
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
  QLabel* lblTesteEmail = nullptr;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnCancelar = nullptr;

 signals:
  void TesteEmailConcluido(bool ASucesso, const QString& ATexto);

 protected:
  bool eventFilter(QObject* AObjeto, QEvent* AEvento) override;
  // "Cancelar" or Escape during a mail test stops the test first.
  void reject() override;

 private:
  struct TTesteEmail {
    std::atomic<bool> Cancelar{false};
    std::thread Trabalho;
  };
  void ConcluirTesteEmail(bool ASucesso, const QString& ATexto);
  // Tells a running test to stop and waits for it (curl polls the request
  // about once a second).
  void EncerrarTesteEmail();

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
  std::unique_ptr<TTesteEmail> FTeste;
};

}  // namespace velmarith
