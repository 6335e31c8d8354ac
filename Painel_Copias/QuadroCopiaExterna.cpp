/*
 * Edits where a finished copy is sent remotely and tests that connection. Carregar and Destino
 * convert between TDestinoRemoto and the fields, and the protocol choice decides, through
 * AtualizarEstados, which fields are enabled. A test runs on a std::thread held in FTeste. FTeste
 * is non-null from start to finish, and that keeps the test button disabled and blocks a second
 * start. The worker hands its outcome back to the window's thread with queued calls, to Concluir
 * or, for an unknown SFTP key, to ConfirmarChave. Both of these go through EncerrarTeste, which
 * sets the cancel flag, joins the thread and frees FTeste.
 */
#include "QuadroCopiaExterna.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "Aplicacao.h"
#include "Comum/Tarefas/TestesConexao.h"
#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "Dialogos.h"
#include "Remoto/ChaveServidor.h"
#include "Remoto/ClienteRemoto.h"

namespace velmarith {

namespace {

// The choices in the order of TProtocoloRemoto; an unknown stored name is
// appended after them.
const char* const PROTOCOLOS[] = {"Nenhuma", "SFTP", "FTPS", "S3"};
// One past the four known choices; Carregar appends at most one unknown name there.
constexpr int INDICE_DESCONHECIDO = 4;

// Parented to the field's parent widget and tied to the field as its buddy.
QLabel* Rotulo(const QString& ATexto, QWidget* ACampo) {
  auto* rotulo = new QLabel(ATexto, ACampo->parentWidget());
  rotulo->setBuddy(ACampo);
  return rotulo;
}

}  // namespace

// Longer than the rest on purpose: see the Tab order note inside.
TQuadroCopiaExterna::TQuadroCopiaExterna(QWidget* APai) : QWidget(APai) {
  // Created in reading order, which is also the Tab order.
  cmbProtocolo = new QComboBox(this);
  // Combo index equals the TProtocoloRemoto value. Carregar, Destino and AtualizarEstados cast
  // between them on that basis.
  for (const char* nome : PROTOCOLOS) cmbProtocolo->addItem(QString::fromUtf8(nome));
  edtServidor = new QLineEdit(this);
  edtServidor->setToolTip(
      QStringLiteral("Nome do servidor; no S3, o endereço do serviço (vazio: AWS da região)"));
  edtPorta = new QSpinBox(this);
  // A value of 0 shows as "Padrão" instead of a number and is stored as 0.
  edtPorta->setRange(0, 65535);
  edtPorta->setSpecialValueText(QStringLiteral("Padrão"));
  edtPasta = new QLineEdit(this);
  edtPasta->setToolTip(
      QStringLiteral("Pasta no servidor (relativa à pasta do usuário, ou a partir de /); "
                     "no S3, o prefixo dos objetos"));
  edtBucket = new QLineEdit(this);
  edtRegiao = new QLineEdit(this);
  edtRegiao->setPlaceholderText(QStringLiteral("us-east-1"));
  chkEstiloCaminho =
      new QCheckBox(QStringLiteral("Bucket no caminho do endereço (path-style)"), this);
  edtUsuario = new QLineEdit(this);
  edtUsuario->setToolTip(QStringLiteral("No S3, a chave de acesso"));
  edtSenha = new QLineEdit(this);
  edtSenha->setEchoMode(QLineEdit::Password);
  edtSenha->setToolTip(
      QStringLiteral("Senha; com chave privada, a frase da chave; no S3, a chave secreta"));
  // Creates a path field and its "..." button and links the button to a file picker. The field
  // pointer is captured after it is assigned, so the button fills that field. An empty choice
  // leaves the text as it was.
  const auto arquivo = [this](QLineEdit*& ACampo, QToolButton*& ABotao, const QString& ATitulo) {
    ACampo = new QLineEdit(this);
    ABotao = new QToolButton(this);
    ABotao->setText(QStringLiteral("..."));
    ABotao->setToolTip(ATitulo);
    connect(ABotao, &QToolButton::clicked, this, [this, ACampo, ATitulo] {
      const QString escolhido = EscolherArquivo(this, ATitulo);
      if (!escolhido.isEmpty()) ACampo->setText(escolhido);
    });
  };
  arquivo(edtChavePrivada, btnChavePrivada, QStringLiteral("Selecione a chave privada"));
  arquivo(edtHostsConhecidos, btnHostsConhecidos,
          QStringLiteral("Selecione o arquivo de hosts conhecidos"));
  edtHostsConhecidos->setPlaceholderText(QStringLiteral("known_hosts da pasta de instalação"));
  arquivo(edtCertificadosCa, btnCertificadosCa,
          QStringLiteral("Selecione os certificados da autoridade (CA)"));
  edtCertificadosCa->setPlaceholderText(QStringLiteral("os do sistema"));
  edtLimite = new QSpinBox(this);
  // 0 shows "Sem limite"; Carregar clamps stored values above the maximum.
  edtLimite->setRange(0, static_cast<int>(LIMITE_ENVIO_MAXIMO));
  edtLimite->setSpecialValueText(QStringLiteral("Sem limite"));
  edtLimite->setSuffix(QStringLiteral(" KiB/s"));
  btnTestar = new QPushButton(QStringLiteral("Testar conexão"), this);
  // Keeps Enter in a field from pressing this button in place of the dialog's default one.
  btnTestar->setAutoDefault(false);
  lblResultado = new QLabel(this);
  lblResultado->setWordWrap(true);
  // Selectable so an error text can be copied.
  lblResultado->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblResultado->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  const auto comBotao = [](QLineEdit* ACampo, QToolButton* ABotao) {
    auto* linha = new QHBoxLayout;
    linha->addWidget(ACampo, 1);
    linha->addWidget(ABotao);
    return linha;
  };
  // Columns 0 and 2 hold labels, and 1 and 3 hold fields, sharing spare width 3 to 2.
  auto* grade = new QGridLayout;
  grade->addWidget(Rotulo(QStringLiteral("Protocolo"), cmbProtocolo), 0, 0);
  grade->addWidget(cmbProtocolo, 0, 1);
  grade->addWidget(Rotulo(QStringLiteral("Servidor"), edtServidor), 1, 0);
  grade->addWidget(edtServidor, 1, 1);
  grade->addWidget(Rotulo(QStringLiteral("Porta"), edtPorta), 1, 2);
  grade->addWidget(edtPorta, 1, 3);
  grade->addWidget(Rotulo(QStringLiteral("Pasta"), edtPasta), 2, 0);
  grade->addWidget(edtPasta, 2, 1, 1, 3);
  grade->addWidget(Rotulo(QStringLiteral("Bucket"), edtBucket), 3, 0);
  grade->addWidget(edtBucket, 3, 1);
  grade->addWidget(Rotulo(QStringLiteral("Região"), edtRegiao), 3, 2);
  grade->addWidget(edtRegiao, 3, 3);
  grade->addWidget(chkEstiloCaminho, 4, 1, 1, 3);
  grade->addWidget(Rotulo(QStringLiteral("Usuário"), edtUsuario), 5, 0);
  grade->addWidget(edtUsuario, 5, 1);
  grade->addWidget(Rotulo(QStringLiteral("Senha"), edtSenha), 5, 2);
  grade->addWidget(edtSenha, 5, 3);
  grade->addWidget(Rotulo(QStringLiteral("Chave privada"), edtChavePrivada), 6, 0);
  grade->addLayout(comBotao(edtChavePrivada, btnChavePrivada), 6, 1, 1, 3);
  grade->addWidget(Rotulo(QStringLiteral("Hosts conhecidos"), edtHostsConhecidos), 7, 0);
  grade->addLayout(comBotao(edtHostsConhecidos, btnHostsConhecidos), 7, 1, 1, 3);
  grade->addWidget(Rotulo(QStringLiteral("Certificados da CA"), edtCertificadosCa), 8, 0);
  grade->addLayout(comBotao(edtCertificadosCa, btnCertificadosCa), 8, 1, 1, 3);
  grade->addWidget(Rotulo(QStringLiteral("Limite de envio"), edtLimite), 9, 0);
  grade->addWidget(edtLimite, 9, 1);
  grade->setColumnStretch(1, 3);
  grade->setColumnStretch(3, 2);
  auto* teste = new QHBoxLayout;
  teste->addWidget(btnTestar, 0, Qt::AlignTop);
  teste->addWidget(lblResultado, 1);
  auto* coluna = new QVBoxLayout(this);
  coluna->addLayout(grade);
  coluna->addLayout(teste);
  coluna->addStretch();

  connect(cmbProtocolo, &QComboBox::currentIndexChanged, this, [this] { AtualizarEstados(); });
  connect(btnTestar, &QPushButton::clicked, this, [this] { TestarConexao(); });
  // The combo starts at "Nenhuma", so this leaves everything but the combo disabled, including the
  // test button.
  AtualizarEstados();
}

// Joins a running worker, so the thread never outlives the object it calls back into.
TQuadroCopiaExterna::~TQuadroCopiaExterna() { EncerrarTeste(); }

void TQuadroCopiaExterna::Carregar(const TDestinoRemoto& D) {
  // Drops the unknown item of an earlier load, so reloading never stacks extra choices.
  if (cmbProtocolo->count() > INDICE_DESCONHECIDO) cmbProtocolo->removeItem(INDICE_DESCONHECIDO);
  FProtocoloDesconhecido.clear();
  if (D.Protocolo == TProtocoloRemoto::Desconhecido) {
    // For example, a stored name "foo" becomes choice 4. Destino returns it as Desconhecido with
    // "foo" as the name read.
    FProtocoloDesconhecido = D.NomeProtocoloLido;
    cmbProtocolo->addItem(Texto(D.NomeProtocoloLido));
    cmbProtocolo->setCurrentIndex(INDICE_DESCONHECIDO);
  } else {
    // Relies on the combo order matching the enum.
    cmbProtocolo->setCurrentIndex(static_cast<int>(D.Protocolo));
  }
  edtServidor->setText(Texto(D.Servidor));
  edtPorta->setValue(D.Porta);
  edtPasta->setText(Texto(D.Pasta));
  edtBucket->setText(Texto(D.Bucket));
  edtRegiao->setText(Texto(D.Regiao));
  chkEstiloCaminho->setChecked(D.EstiloCaminho);
  edtUsuario->setText(Texto(D.Usuario));
  edtSenha->setText(Texto(D.Senha));
  edtChavePrivada->setText(Texto(D.ChavePrivada));
  edtHostsConhecidos->setText(Texto(D.HostsConhecidos));
  edtCertificadosCa->setText(Texto(D.CertificadosCa));
  // A stored limit above the box maximum is shown, and later saved, as that maximum.
  edtLimite->setValue(static_cast<int>(std::min<int64_t>(D.LimiteKBps, edtLimite->maximum())));
  // Clears the result of a test made for the previous task.
  lblResultado->clear();
  AtualizarEstados();
}

TDestinoRemoto TQuadroCopiaExterna::Destino() const {
  TDestinoRemoto d;
  if (cmbProtocolo->currentIndex() == INDICE_DESCONHECIDO) {
    d.Protocolo = TProtocoloRemoto::Desconhecido;
    d.NomeProtocoloLido = FProtocoloDesconhecido;
  } else {
    d.Protocolo = static_cast<TProtocoloRemoto>(cmbProtocolo->currentIndex());
  }
  // Server, folder, bucket and region are trimmed. User, password and file paths are kept as
  // typed.
  d.Servidor = Utf8(edtServidor->text().trimmed());
  d.Porta = edtPorta->value();
  d.Pasta = Utf8(edtPasta->text().trimmed());
  d.Bucket = Utf8(edtBucket->text().trimmed());
  d.Regiao = Utf8(edtRegiao->text().trimmed());
  // An empty region is saved as the placeholder's value, so an empty stored region comes back
  // filled in.
  if (d.Regiao.empty()) d.Regiao = "us-east-1";
  d.EstiloCaminho = chkEstiloCaminho->isChecked();
  d.Usuario = Utf8(edtUsuario->text());
  d.Senha = Utf8(edtSenha->text());
  d.ChavePrivada = Utf8(edtChavePrivada->text());
  d.HostsConhecidos = Utf8(edtHostsConhecidos->text());
  d.CertificadosCa = Utf8(edtCertificadosCa->text());
  d.LimiteKBps = edtLimite->value();
  return d;
}

// Disabled fields are skipped by Tab, so the order stays the reading order
// of what the protocol uses.
void TQuadroCopiaExterna::AtualizarEstados() {
  const int indice = cmbProtocolo->currentIndex();
  // Only indices 1 to 3 are active. "Nenhuma" and an unknown name both fall back to index 0, which
  // disables every field and the test.
  const bool ativo = indice > 0 && indice < INDICE_DESCONHECIDO;
  const auto protocolo = static_cast<TProtocoloRemoto>(ativo ? indice : 0);
  const bool s3 = protocolo == TProtocoloRemoto::S3;
  const bool sftp = protocolo == TProtocoloRemoto::Sftp;
  for (QWidget* w : std::initializer_list<QWidget*>{edtServidor, edtPorta, edtPasta, edtUsuario,
                                                    edtSenha, edtLimite})
    w->setEnabled(ativo);
  for (QWidget* w : {static_cast<QWidget*>(edtBucket), static_cast<QWidget*>(edtRegiao),
                     static_cast<QWidget*>(chkEstiloCaminho)})
    w->setEnabled(s3);
  for (QWidget* w :
       {static_cast<QWidget*>(edtChavePrivada), static_cast<QWidget*>(btnChavePrivada),
        static_cast<QWidget*>(edtHostsConhecidos), static_cast<QWidget*>(btnHostsConhecidos)})
    w->setEnabled(sftp);
  // CA certificates serve FTPS and S3, the active protocols other than SFTP.
  edtCertificadosCa->setEnabled(ativo && !sftp);
  btnCertificadosCa->setEnabled(ativo && !sftp);
  // The test also waits for any running test to end.
  btnTestar->setEnabled(ativo && !FTeste);
}

void TQuadroCopiaExterna::TestarConexao() {
  if (FTeste) return;
  // The destination is read from the widgets here, on the window's thread; the worker only uses
  // this copy.
  const TDestinoRemoto destino = Destino();
  FTeste = std::make_unique<TTeste>();
  btnTestar->setEnabled(false);
  lblResultado->setText(QStringLiteral("Testando a conexão..."));
  // Points into FTeste. It stays valid in the worker because FTeste is freed only after
  // EncerrarTeste has joined the thread.
  const std::atomic<bool>* cancelar = &FTeste->Cancelar;
  FTeste->Trabalho = std::thread([this, destino, cancelar] {
    bool sucesso = false;
    QString texto;
    try {
      if (destino.Protocolo == TProtocoloRemoto::Sftp) {
        // One attempt: the user is waiting, and the error is what they need.
        TOpcoesEnvio opcoes;
        opcoes.Tentativas = 1;
        opcoes.Interromper = [cancelar] { return cancelar->load(); };
        // Only an SFTP key that is unknown stops the test here; any other situation goes on to
        // TestarDestinoRemoto.
        const TChaveServidor chave = ConsultarChaveServidor(destino, opcoes);
        if (chave.Situacao == TSituacaoChave::Desconhecida) {
          // The question must be asked on the window's thread. The worker returns without
          // Concluir, so FTeste stays set until ConfirmarChave joins it.
          QMetaObject::invokeMethod(
              this, [this, destino, chave] { ConfirmarChave(destino, chave); },
              Qt::QueuedConnection);
          return;
        }
      }
      // On success, the text TestarDestinoRemoto returns is shown as it is.
      texto = Texto(TestarDestinoRemoto(destino, cancelar));
      sucesso = true;
    } catch (const std::exception& erro) {
      texto = Texto(erro.what());
    } catch (...) {
      texto = QStringLiteral("Falha desconhecida ao testar a conexão");
    }
    // Delivered on the window's thread; dropped if the window went first.
    QMetaObject::invokeMethod(
        this, [this, sucesso, texto] { Concluir(sucesso, texto); }, Qt::QueuedConnection);
  });
}

void TQuadroCopiaExterna::ConfirmarChave(const TDestinoRemoto& ADestino,
                                         const TChaveServidor& AChave) {
  // Joins the already finished worker and frees FTeste; otherwise the TestarConexao call at the
  // end would return at once.
  EncerrarTeste();
  const QString chave = Texto(AChave.Tipo + " " + AChave.ImpressaoDigital);
  const QString arquivo = Texto(ArquivoHostsConhecidos(ADestino));
  const QString pergunta =
      QStringLiteral(
          "O servidor %1 apresentou a chave\n\n%2\n\nque não consta de %3.\n\n"
          "Compare-a com a do próprio servidor (ssh-keygen -lf /etc/ssh/ssh_host_*_key.pub, "
          "lá) antes de aceitar. Acrescentar esta chave ao arquivo de hosts conhecidos?")
          .arg(Texto(ADestino.Servidor), chave, arquivo);
  // No is the default button, so pressing Enter declines.
  if (QMessageBox::question(this, QStringLiteral("Chave do servidor"), pergunta,
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes) {
    // Declining ends like a failed test: the button is re-enabled and TesteConcluido carries
    // false.
    Concluir(false, QStringLiteral("a chave do servidor (%1) não foi aceita; sem ela em %2 "
                                   "nenhuma cópia é enviada")
                        .arg(chave, arquivo));
    return;
  }
  try {
    // A failure to write the key is reported like a failed test, and no new test starts.
    RegistrarChaveServidor(ADestino, AChave);
  } catch (const std::exception& erro) {
    Concluir(false, Texto(erro.what()));
    return;
  }
  TestarConexao();  // now with the key in the file
}

void TQuadroCopiaExterna::Concluir(bool ASucesso, const QString& ATexto) {
  // EncerrarTeste must come before AtualizarEstados: with FTeste still set, the button would stay
  // disabled.
  EncerrarTeste();
  lblResultado->setText(ASucesso ? ATexto : QStringLiteral("Falha: ") + ATexto);
  AtualizarEstados();
  emit TesteConcluido(ASucesso, ATexto);
}

// Does nothing when no test runs. Otherwise it blocks the window's thread until the worker notices
// the flag and ends.
void TQuadroCopiaExterna::EncerrarTeste() {
  if (!FTeste) return;
  FTeste->Cancelar = true;
  if (FTeste->Trabalho.joinable()) FTeste->Trabalho.join();
  FTeste.reset();
}

}  // namespace velmarith
