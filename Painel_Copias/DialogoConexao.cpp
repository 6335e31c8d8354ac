/*
 * Edits a database connection in a modal dialog. The fields start from AInicial, Parametros reads
 * them back, and Ok tests a real connection with those values before accepting.
 */
#include "DialogoConexao.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Aplicacao.h"
#include "Controles.h"
#include "Plataforma/Erros.h"

namespace velmarith {

TfrmManConexao::TfrmManConexao(const TParametrosConexao& AInicial, QWidget* APai)
    : QDialog(APai, JANELA_DIALOGO) {
  setWindowTitle(QStringLiteral("Configurar"));
  setObjectName(QStringLiteral("Dialogo"));

  cbxFornecedor = new QComboBox(this);
  // Only this one provider is listed, and Parametros never reads the box.
  cbxFornecedor->addItem(QStringLiteral("MySQL"));
  edtUsuario = new QLineEdit(Texto(AInicial.Usuario), this);
  edtSenha = new QLineEdit(Texto(AInicial.Senha), this);
  edtSenha->setEchoMode(QLineEdit::Password);
  edtServidor = new QLineEdit(Texto(AInicial.Servidor), this);
  edtPorta = new QSpinBox(this);
  // Limits the port to the TCP range. QSpinBox clamps the initial value into it, so a stored port
  // of 0 shows as 1.
  edtPorta->setRange(1, 65535);
  edtPorta->setValue(static_cast<int>(AInicial.Porta));
  edtBanco = new QLineEdit(Texto(AInicial.Banco), this);

  auto* campos = new QFormLayout;
  campos->addRow(QStringLiteral("Fornecedor"), cbxFornecedor);
  campos->addRow(QStringLiteral("Nome do Usuário"), edtUsuario);
  campos->addRow(QStringLiteral("Senha"), edtSenha);
  campos->addRow(QStringLiteral("Servidor"), edtServidor);
  campos->addRow(QStringLiteral("Porta"), edtPorta);
  campos->addRow(QStringLiteral("Base de dados"), edtBanco);

  auto* botoes =
      CriarBotoes(this, QStringLiteral("Ok"), QStringLiteral("Cancelar"), btnOk, btnCancelar);

  auto* principal = new QVBoxLayout(this);
  principal->addLayout(campos);
  principal->addStretch();
  principal->addLayout(botoes);
  FixarTamanho(this, QSize(360, 250));

  connect(btnOk, &QPushButton::clicked, this,
          [this] { ExecutarComando(this, [this] { btnOkClick(); }); });
}

TParametrosConexao TfrmManConexao::Parametros() const {
  TParametrosConexao p;
  p.Servidor = Utf8(edtServidor->text());
  p.Usuario = Utf8(edtUsuario->text());
  p.Senha = Utf8(edtSenha->text());
  p.Banco = Utf8(edtBanco->text());
  // The spin box keeps the value within 1..65535, so the cast to unsigned never sees a negative
  // number.
  p.Porta = static_cast<unsigned>(edtPorta->value());
  return p;
}

// The dialog closes only on a connection that opened; a failure is shown and
// the user may correct the values or cancel.
void TfrmManConexao::btnOkClick() {
  // If TestarConexao throws, accept() is skipped and the dialog stays open with the values as
  // typed.
  TestarConexao(Parametros());
  accept();
}

}  // namespace velmarith
