#include "untManOpcoes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Aplicacao.h"
#include "Controles.h"
#include "DadosPainel.h"
#include "Erros.h"

namespace velmarith {

TfrmManOpcoes::TfrmManOpcoes(std::string ADiretorio, QWidget* APai)
    : QDialog(APai, JANELA_DIALOGO), FDiretorio(std::move(ADiretorio)) {
  setObjectName(QStringLiteral("frmManOpcoes"));
  setWindowTitle(QStringLiteral("Opções"));

  edtIdentificacaoGeral = new QLineEdit(this);
  UsarMaiusculas(edtIdentificacaoGeral);
  edtDestinatarios = new QPlainTextEdit(this);
  edtDestinatarios->setFixedHeight(89);
  edtDestinatarios->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edtDestinatarios->setTabChangesFocus(true);
  edtDestinatarios->installEventFilter(this);

  auto* grade = new QGridLayout;
  auto* rotuloIdentificacao = new QLabel(QStringLiteral("Identificação geral"), this);
  rotuloIdentificacao->setBuddy(edtIdentificacaoGeral);
  auto* rotuloDestinatarios = new QLabel(QStringLiteral("Destinatários do log"), this);
  rotuloDestinatarios->setBuddy(edtDestinatarios);
  grade->addWidget(rotuloIdentificacao, 0, 0);
  grade->addWidget(edtIdentificacaoGeral, 0, 1);
  grade->addWidget(rotuloDestinatarios, 1, 0, Qt::AlignTop);
  grade->addWidget(edtDestinatarios, 1, 1);
  grade->addWidget(
      new QLabel(QStringLiteral("Utilizado para enviar os logs dos backups realizados"), this), 2,
      1);
  grade->addWidget(
      new QLabel(QStringLiteral("Vários e-mails podem ser informados separados por \";\""), this),
      3, 1);
  grade->setVerticalSpacing(4);

  auto* botoes = CriarBotoes(this, QStringLiteral("Confirmar"), QStringLiteral("Cancelar"),
                             btnConfirmar, btnCancelar);

  auto* principal = new QVBoxLayout(this);
  principal->addLayout(grade);
  principal->addStretch();
  principal->addLayout(botoes);
  FixarTamanho(this, QSize(707, 203));

  connect(btnConfirmar, &QPushButton::clicked, this,
          [this] { ExecutarComando(this, [this] { Confirmar(); }); });
}

bool TfrmManOpcoes::Executar() {
  FResultado = false;
  Carregar();
  // On the desktop's middle: at start-up the main window is not yet in its
  // place, and a dialog over it would stand in a corner.
  CentralizarNaTela(this);
  exec();
  return FResultado;
}

void TfrmManOpcoes::Carregar() {
  const TConfiguracao configuracao = LerConfiguracao(FDiretorio);
  edtIdentificacaoGeral->setText(Texto(configuracao.Identificacao));
  edtDestinatarios->setPlainText(Texto(configuracao.Destinatarios));
}

void TfrmManOpcoes::Confirmar() {
  Validar();
  Gravar();
  FResultado = true;
  accept();
}

void TfrmManOpcoes::Validar() {
  if (edtIdentificacaoGeral->text().isEmpty()) throw EvmErro("Informe a identificação geral");
  if (edtDestinatarios->toPlainText().isEmpty())
    throw EvmErro("Informe o(s) destinatário(s) que receberão os logs de backup");
}

void TfrmManOpcoes::Gravar() {
  GravarConfiguracao(FDiretorio,
                     {Utf8(edtIdentificacaoGeral->text()), Utf8(edtDestinatarios->toPlainText())});
}

// Enter in the recipients box inserts no line break: it confirms the dialog,
// as it does in every other box.
bool TfrmManOpcoes::eventFilter(QObject* AObjeto, QEvent* AEvento) {
  if (AObjeto == edtDestinatarios && AEvento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(AEvento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      btnConfirmar->click();
      return true;
    }
  }
  return QDialog::eventFilter(AObjeto, AEvento);
}

}  // namespace velmarith
