#pragma once
// The options dialog: the installation's identification and the recipients
// of the failure mails, in section DADOS of config.ini.

#include <QDialog>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmarith {

class TfrmManOpcoes : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmManOpcoes(std::string ADiretorio, QWidget* APai = nullptr);

  // Loads, shows modally; true only when the options were confirmed and saved.
  bool Executar();
  void Carregar();
  // "Confirmar": validate, write, close. Failures are raised.
  void Confirmar();
  bool Resultado() const { return FResultado; }

  QLineEdit* edtIdentificacaoGeral = nullptr;
  QPlainTextEdit* edtDestinatarios = nullptr;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnCancelar = nullptr;

 protected:
  bool eventFilter(QObject* AObjeto, QEvent* AEvento) override;

 private:
  void Validar();
  void Gravar();

  std::string FDiretorio;
  bool FResultado = false;
};

}  // namespace velmarith
