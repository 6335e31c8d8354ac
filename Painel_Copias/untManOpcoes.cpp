/*
 * The dialog builds its widgets once in the constructor; Executar then loads the configuration and
 * the mail account through Carregar and CarregarConta, runs modally and returns whether Confirmar
 * finished. Confirmar validates the required boxes, stops any mail test, then Gravar writes the
 * configuration and, when allowed, the account file. A mail test runs EnviarEmailTeste on a
 * std::thread owned through FTeste and posts its outcome back with a queued call to
 * ConcluirTesteEmail. EncerrarTesteEmail sets the cancel flag and joins; reject, Confirmar and the
 * destructor each call it. FContaEditavel, set while loading, decides both whether the account
 * boxes are enabled and whether Conta reads them or the file.
 */
#include "untManOpcoes.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Aplicacao.h"
#include "Comum/ConfiguracaoInstalacao.h"
#include "Comum/IniFile.h"
#include "Comum/MensagemEmail.h"
#include "Comum/untUtil.h"
#include "ConferenciaEditor.h"
#include "Controles.h"
#include "DadosPainel.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"

namespace velmarith {

// Longer than the rest on purpose: the dialog's widgets are created in
// reading order, which is also the Tab order.
TfrmManOpcoes::TfrmManOpcoes(std::string ADiretorio, QWidget* APai, std::string AArquivoEmail)
    : QDialog(APai, JANELA_DIALOGO),
      FDiretorio(std::move(ADiretorio)),
      FArquivoEmail(AArquivoEmail.empty() ? ArquivoInstalacao(ARQUIVO_EMAIL)
                                          : std::move(AArquivoEmail)) {
  setObjectName(QStringLiteral("frmManOpcoes"));
  setWindowTitle(QStringLiteral("Opções"));

  lblMotivo = new QLabel(this);
  lblMotivo->setObjectName(QStringLiteral("lblMotivo"));
  lblMotivo->setWordWrap(true);
  lblMotivo->hide();
  edtIdentificacaoGeral = new QLineEdit(this);
  UsarMaiusculas(edtIdentificacaoGeral);
  edtDestinatarios = new QPlainTextEdit(this);
  edtDestinatarios->setFixedHeight(89);
  edtDestinatarios->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edtDestinatarios->setTabChangesFocus(true);
  // Key presses reach eventFilter below; setTabChangesFocus above makes Tab leave the box instead
  // of inserting a tab character.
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

  chkResumoDiario = new QCheckBox(QStringLiteral("Enviar resumo diário das tarefas às"), this);
  edtResumoDiario = new QTimeEdit(this);
  edtResumoDiario->setDisplayFormat(QStringLiteral("HH:mm"));
  // Starts disabled to match the unticked box; the toggled connection at the end of the
  // constructor keeps the two in step, including when Carregar ticks it.
  edtResumoDiario->setEnabled(false);
  auto* resumo = new QHBoxLayout;
  resumo->addWidget(chkResumoDiario);
  resumo->addWidget(edtResumoDiario);
  resumo->addStretch();
  grade->addLayout(resumo, 4, 1);

  gpbContaEmail = new QGroupBox(QStringLiteral("Conta de e-mail"), this);
  edtRemetente = new QLineEdit(gpbContaEmail);
  edtServidorEmail = new QLineEdit(gpbContaEmail);
  edtPortaEmail = new QSpinBox(gpbContaEmail);
  edtPortaEmail->setRange(1, 65535);
  // The same value CarregarConta falls back to when the stored port is outside this range.
  edtPortaEmail->setValue(465);
  edtSenhaEmail = new QLineEdit(gpbContaEmail);
  edtSenhaEmail->setEchoMode(QLineEdit::Password);
  edtCertificadosCa = new QLineEdit(gpbContaEmail);
  edtCertificadosCa->setPlaceholderText(QStringLiteral("os certificados do sistema"));
  lblContaEmail = new QLabel(gpbContaEmail);
  lblContaEmail->setWordWrap(true);
  btnTestarEmail = new QPushButton(QStringLiteral("Testar e-mail"), gpbContaEmail);
  btnTestarEmail->setAutoDefault(false);
  auto* conta = new QGridLayout(gpbContaEmail);
  // Each call fills two cells: the buddy label in AColuna and the field in AColuna + 1, e.g.
  // linha(0, 2, "Senha", ...) puts the label in column 2 and the box in column 3.
  const auto linha = [&](int ALinha, int AColuna, const QString& ARotulo, QWidget* ACampo) {
    auto* rotulo = new QLabel(ARotulo, gpbContaEmail);
    rotulo->setBuddy(ACampo);
    conta->addWidget(rotulo, ALinha, AColuna);
    conta->addWidget(ACampo, ALinha, AColuna + 1);
  };
  linha(0, 0, QStringLiteral("Remetente"), edtRemetente);
  linha(0, 2, QStringLiteral("Senha"), edtSenhaEmail);
  linha(1, 0, QStringLiteral("Servidor SMTP"), edtServidorEmail);
  linha(1, 2, QStringLiteral("Porta"), edtPortaEmail);
  linha(2, 0, QStringLiteral("Certificados (CA)"), edtCertificadosCa);
  conta->addWidget(btnTestarEmail, 2, 3, Qt::AlignRight);
  conta->addWidget(lblContaEmail, 3, 0, 1, 4);
  lblTesteEmail = new QLabel(gpbContaEmail);
  lblTesteEmail->setObjectName(QStringLiteral("lblTesteEmail"));
  lblTesteEmail->setWordWrap(true);
  lblTesteEmail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  conta->addWidget(lblTesteEmail, 4, 0, 1, 4);
  // Columns 1 and 3 hold the fields; the left ones grow twice as fast as the right ones.
  conta->setColumnStretch(1, 2);
  conta->setColumnStretch(3, 1);

  auto* botoes = CriarBotoes(this, QStringLiteral("Confirmar"), QStringLiteral("Cancelar"),
                             btnConfirmar, btnCancelar);

  auto* principal = new QVBoxLayout(this);
  principal->addWidget(lblMotivo);
  principal->addLayout(grade);
  principal->addWidget(gpbContaEmail);
  principal->addStretch();
  principal->addLayout(botoes);
  // Carregar fixes the size again from size() once the account note is known.
  FixarTamanho(this, QSize(707, 203));

  connect(chkResumoDiario, &QCheckBox::toggled, edtResumoDiario, &QWidget::setEnabled);
  // TestarEmail throws on an incomplete account, so it runs through ExecutarComando, as Confirmar
  // does.
  connect(btnTestarEmail, &QPushButton::clicked, this, [this] {
    ExecutarComando(
        this, [this] { TestarEmail(); }, QStringLiteral("Testar e-mail"));
  });
  connect(btnConfirmar, &QPushButton::clicked, this, [this] {
    ExecutarComando(
        this, [this] { Confirmar(); }, QStringLiteral("Opções"));
  });
}

bool TfrmManOpcoes::Executar(const QString& AMotivo) {
  // Reset so a dialog shown again reports false unless it is confirmed this time too.
  FResultado = false;
  lblMotivo->setText(AMotivo);
  // An empty motive hides the label, so a dialog opened by the user shows no blank line.
  lblMotivo->setVisible(!AMotivo.isEmpty());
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
  // An empty or malformed value gives an invalid QTime: "" leaves the box unticked with 08:00
  // shown, while "07:30" ticks it and shows 07:30.
  const QTime resumo = QTime::fromString(Texto(configuracao.ResumoDiario), QStringLiteral("HH:mm"));
  chkResumoDiario->setChecked(resumo.isValid());
  edtResumoDiario->setTime(resumo.isValid() ? resumo : QTime(8, 0));
  CarregarConta();
  // The account note is only known once the file was looked at, and a long
  // path wraps it to more lines than the dialog was sized for.
  FixarTamanho(this, size());
}

void TfrmManOpcoes::CarregarConta() {
  const QString arquivo = Texto(FArquivoEmail);
  // Whether the file can be written decides, before any read, whether the account may be edited
  // here.
  FContaEditavel = plataforma::PodeGravar(FArquivoEmail);
  TContaEmail conta;
  if (FContaEditavel) {
    try {
      conta = LerContaEmail(FArquivoEmail);
    } catch (const std::exception&) {
      FContaEditavel = false;  // writable but not readable: left to the administrator
    }
  }
  // All five account boxes are switched together; the test button stays enabled, since Conta then
  // reads the file itself.
  for (QWidget* campo : std::initializer_list<QWidget*>{
           edtRemetente, edtServidorEmail, edtPortaEmail, edtSenhaEmail, edtCertificadosCa})
    campo->setEnabled(FContaEditavel);
  if (!FContaEditavel) {
    lblContaEmail->setText(
        QStringLiteral("A conta de e-mail fica em %1, que este usuário não pode alterar: "
                       "o administrador do sistema a edita ali.")
            .arg(arquivo));
    return;
  }
  lblContaEmail->setText(QStringLiteral("Gravada em %1, legível só pelo seu dono.").arg(arquivo));
  edtRemetente->setText(Texto(conta.Remetente));
  edtServidorEmail->setText(Texto(conta.Servidor));
  // A stored port outside 1..65535, e.g. 0 or 70000, would not fit the spin box, so the default is
  // shown instead.
  edtPortaEmail->setValue(conta.Porta >= 1 && conta.Porta <= 65535 ? static_cast<int>(conta.Porta)
                                                                   : 465);
  edtCertificadosCa->setText(Texto(conta.CertificadosCa));
  // The stored password is kept, never shown: an empty box keeps it.
  FSenhaGravada = conta.Senha;
  // Cleared so text typed before a reload does not replace the stored password on the next save.
  edtSenhaEmail->clear();
  const QString dica =
      FSenhaGravada.empty() ? QString() : QStringLiteral("(gravada; digite outra para trocar)");
  edtSenhaEmail->setPlaceholderText(dica);
  // Wide enough for the whole hint at any scale: the box is narrow.
  const QFontMetrics medidas = edtSenhaEmail->fontMetrics();
  // Hint width plus two average characters and 8 pixels of margin; with no stored password the
  // minimum width drops back to 0.
  edtSenhaEmail->setMinimumWidth(
      dica.isEmpty() ? 0 : medidas.horizontalAdvance(dica) + 2 * medidas.averageCharWidth() + 8);
}

TContaEmail TfrmManOpcoes::Conta() const {
  // A non-editable account is read straight from the file; LerContaEmail can throw here, as the
  // catch in CarregarConta shows, and the exception reaches the caller.
  if (!FContaEditavel) return LerContaEmail(FArquivoEmail);
  TContaEmail conta;
  conta.Remetente = Utf8(edtRemetente->text().trimmed());
  conta.Servidor = Utf8(edtServidorEmail->text().trimmed());
  conta.Porta = edtPortaEmail->value();
  conta.CertificadosCa = Utf8(edtCertificadosCa->text().trimmed());
  // Unlike the other fields the typed password is not trimmed; only a fully empty box keeps the
  // stored one.
  conta.Senha = edtSenhaEmail->text().isEmpty() ? FSenhaGravada : Utf8(edtSenhaEmail->text());
  return conta;
}

void TfrmManOpcoes::TestarEmail() {
  if (FTeste) {  // the button reads "Cancelar teste"
    // Only the flag is set here: the worker ends when EnviarEmailTeste notices it, and the
    // disabled button cannot be pressed again until ConcluirTesteEmail re-enables it.
    FTeste->Cancelar = true;
    btnTestarEmail->setEnabled(false);
    lblTesteEmail->setText(QStringLiteral("Cancelando o teste..."));
    return;
  }
  // Everything the worker needs is read here on the GUI thread and captured by value, so the
  // worker touches no widget.
  const TContaEmail conta = Conta();
  if (conta.Remetente.empty() || conta.Servidor.empty())
    throw EvmErro("Informe o remetente e o servidor SMTP da conta de e-mail");
  const std::string destinatarios = Utf8(edtDestinatarios->toPlainText());
  const std::string identificacao = Utf8(edtIdentificacaoGeral->text());
  const QString servidor = QStringLiteral("%1:%2").arg(Texto(conta.Servidor)).arg(conta.Porta);
  FTeste = std::make_unique<TTesteEmail>();
  btnTestarEmail->setText(QStringLiteral("Cancelar teste"));
  lblTesteEmail->setText(QStringLiteral("Enviando o e-mail de teste por %1...").arg(servidor));
  // Points into FTeste; it stays valid because EncerrarTesteEmail joins the worker before
  // resetting FTeste.
  const std::atomic<bool>* cancelar = &FTeste->Cancelar;
  FTeste->Trabalho = std::thread([this, conta, destinatarios, identificacao, servidor, cancelar] {
    const auto inicio = std::chrono::steady_clock::now();
    bool sucesso = false;
    QString texto;
    try {
      texto = Texto(EnviarEmailTeste(conta, identificacao, destinatarios, cancelar));
      sucesso = true;
    } catch (const std::exception& erro) {
      // A failure within one second of LIMITE_TESTE_EMAIL_SEGUNDOS is reported as the server not
      // answering; an earlier failure gets the general message.
      const auto decorrido = std::chrono::steady_clock::now() - inicio;
      // Our words first; the mail library's text follows as the detail.
      texto = (decorrido >= std::chrono::seconds(LIMITE_TESTE_EMAIL_SEGUNDOS - 1)
                   ? QStringLiteral("O servidor %1 não respondeu em %2 s.")
                         .arg(servidor)
                         .arg(LIMITE_TESTE_EMAIL_SEGUNDOS)
                   : QStringLiteral("Não foi possível enviar o e-mail de teste por %1.")
                         .arg(servidor)) +
              QStringLiteral("\nDetalhe: ") + QString::fromUtf8(erro.what());
    }
    // The queued call runs ConcluirTesteEmail on the dialog's thread; it checks FTeste first, so a
    // result arriving after EncerrarTesteEmail did its work does nothing.
    QMetaObject::invokeMethod(
        this, [this, sucesso, texto] { ConcluirTesteEmail(sucesso, texto); }, Qt::QueuedConnection);
  });
}

void TfrmManOpcoes::ConcluirTesteEmail(bool ASucesso, const QString& ATexto) {
  if (!FTeste) return;  // ended with the dialog
  // Read before EncerrarTesteEmail resets FTeste.
  const bool cancelado = FTeste->Cancelar;
  // The worker has already posted this call, so the join returns as soon as its thread finishes.
  EncerrarTesteEmail();
  btnTestarEmail->setText(QStringLiteral("Testar e-mail"));
  btnTestarEmail->setEnabled(true);
  // A cancel that came too late to stop a successful send is reported as a success.
  if (cancelado && !ASucesso) {
    lblTesteEmail->setText(QStringLiteral("Teste de e-mail cancelado."));
    emit TesteEmailConcluido(false, lblTesteEmail->text());
    return;
  }
  const QString texto =
      ASucesso ? QStringLiteral("E-mail de teste enviado.\nResposta do servidor: %1").arg(ATexto)
               : ATexto;
  lblTesteEmail->setText(texto);
  emit TesteEmailConcluido(ASucesso, texto);
  // The signal goes out before the modal box, so listeners learn the outcome without waiting for
  // the user to close it.
  QMessageBox caixa(ASucesso ? QMessageBox::Information : QMessageBox::Critical,
                    QStringLiteral("Testar e-mail"), texto, QMessageBox::Ok, this);
  caixa.exec();
}

void TfrmManOpcoes::EncerrarTesteEmail() {
  if (!FTeste) return;
  // Sets the flag, then blocks until the worker notices it and returns.
  FTeste->Cancelar = true;
  if (FTeste->Trabalho.joinable()) FTeste->Trabalho.join();
  FTeste.reset();
}

TfrmManOpcoes::~TfrmManOpcoes() { EncerrarTesteEmail(); }

void TfrmManOpcoes::reject() {
  EncerrarTesteEmail();
  QDialog::reject();
}

void TfrmManOpcoes::Confirmar() {
  Validar();
  // After Validar, so a rejected confirmation leaves a running test alone; before Gravar, so no
  // worker is left running once the dialog is accepted.
  EncerrarTesteEmail();
  Gravar();
  // Set only once Gravar has returned; an exception from any earlier step leaves it false and the
  // dialog open.
  FResultado = true;
  accept();
}

void TfrmManOpcoes::Validar() {
  std::vector<TProblemaControle> problemas;
  // Only emptiness is checked: a box holding just spaces passes.
  if (edtIdentificacaoGeral->text().isEmpty())
    problemas.emplace_back(edtIdentificacaoGeral, "Informe a identificação geral");
  if (edtDestinatarios->toPlainText().isEmpty())
    problemas.emplace_back(edtDestinatarios,
                           "Informe o(s) destinatário(s) que receberão os logs de backup");
  LevantarProblemas(problemas);
}

void TfrmManOpcoes::Gravar() {
  TContaEmail conta;
  std::error_code erro;
  // A blank account with no existing file creates no file; an editable account is written when a
  // sender or server is filled in or the file already exists. An error from exists counts as
  // absent.
  const bool gravarConta = FContaEditavel && (!edtRemetente->text().trimmed().isEmpty() ||
                                              !edtServidorEmail->text().trimmed().isEmpty() ||
                                              std::filesystem::exists(FArquivoEmail, erro));
  // Checked before anything is written: a password the file cannot hold
  // leaves both files as they were.
  if (gravarConta) {
    conta = Conta();
    TvmUtil::ValidarSenhaArmazenavel(conta.Senha);
  }
  // An unticked box stores an empty time, which Carregar reads back as invalid and therefore
  // unticked.
  GravarConfiguracao(FDiretorio,
                     {Utf8(edtIdentificacaoGeral->text()), Utf8(edtDestinatarios->toPlainText()),
                      chkResumoDiario->isChecked()
                          ? Utf8(edtResumoDiario->time().toString(QStringLiteral("HH:mm")))
                          : std::string()});
  // Written after the configuration; if this write throws, config.ini already holds the new
  // values.
  if (gravarConta) GravarContaEmail(FArquivoEmail, conta);
}

// Enter in the recipients box inserts no line break: it confirms the dialog,
// as it does in every other box.
bool TfrmManOpcoes::eventFilter(QObject* AObjeto, QEvent* AEvento) {
  if (AObjeto == edtDestinatarios && AEvento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(AEvento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      // click() runs the same ExecutarComando path as pressing the button.
      btnConfirmar->click();
      // Returning true keeps the key from reaching the box, so no line break is inserted.
      return true;
    }
  }
  return QDialog::eventFilter(AObjeto, AEvento);
}

}  // namespace velmarith
