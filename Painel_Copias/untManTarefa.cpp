/*
 * Edits one database task section of tarefas.ini: Carregar reads the section into the boxes and
 * the two frames, Tarefa gathers them back, and Confirmar validates, drops any test and writes.
 * The connection boxes are disabled and are filled only by AplicarConexao after the connect dialog
 * accepts; FConexao keeps what that dialog starts from. A connection test runs on a detached
 * thread sharing a TTeste with the editor. The worker posts its outcome only while TTeste::Janela
 * is set, and EncerrarTeste clears it under the mutex, so dropping a test or closing the editor
 * discards a late result without waiting for it.
 */
#include "untManTarefa.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <thread>

#include "Aplicacao.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "Comum/untUtil.h"
#include "ConferenciaEditor.h"
#include "Controles.h"
#include "QuadroAgendamento.h"
#include "QuadroCopiaExterna.h"

namespace velmarith {

// Shared by the editor and its worker: the worker posts its outcome to
// Janela while it is set; the editor clears it (under the lock) when it
// drops the test or goes.
struct TfrmManTarefa::TTeste {
  // Held by the worker from reading Janela until its post is queued, and by EncerrarTeste while
  // clearing it, so the window cannot go between those two steps.
  std::mutex Trava;
  TfrmManTarefa* Janela = nullptr;
};

namespace {

// A connection box: never typed into, but read as easily as an active one.
QLineEdit* CaixaConexao(QWidget* APai) {
  auto* caixa = new QLineEdit(APai);
  // Disabled so it cannot be typed into; the palette copies the active text and base colours into
  // the disabled group so the text does not look greyed.
  caixa->setEnabled(false);
  QPalette paleta = caixa->palette();
  paleta.setColor(QPalette::Disabled, QPalette::Text,
                  paleta.color(QPalette::Active, QPalette::Text));
  paleta.setColor(QPalette::Disabled, QPalette::Base,
                  paleta.color(QPalette::Active, QPalette::Base));
  caixa->setPalette(paleta);
  return caixa;
}

void Rotulo(QGridLayout* AGrade, const QString& ATexto, QWidget* ACampo, int ALinha, int AColuna) {
  // The label shares the field's parent, so it lands on the same tab as the field.
  auto* rotulo = new QLabel(ATexto, ACampo->parentWidget());
  rotulo->setBuddy(ACampo);
  AGrade->addWidget(rotulo, ALinha, AColuna);
  AGrade->addWidget(ACampo, ALinha, AColuna + 1);
}

}  // namespace

TfrmManTarefa::TfrmManTarefa(std::string ADiretorio, QWidget* APai)
    : QDialog(APai, JANELA_DIALOGO), FDiretorio(std::move(ADiretorio)) {
  setObjectName(QStringLiteral("frmManTarefa"));
  setWindowTitle(QStringLiteral("Manutenção de tarefa"));

  // The task's own fields on the first tab, its off-site copy on the second.
  pgcPrincipal = new QTabWidget(this);
  pgcPrincipal->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; }"));
  auto* tabDados = new QWidget(pgcPrincipal);
  edtNomeTarefa = new QLineEdit(tabDados);
  UsarMaiusculas(edtNomeTarefa);
  cxButton1 = new QPushButton(QStringLiteral("Buscar informações da conexão"), tabDados);
  cxButton1->setAutoDefault(false);
  btnTestarConexao = new QPushButton(QStringLiteral("Testar conexão"), tabDados);
  btnTestarConexao->setAutoDefault(false);
  edtServidor = CaixaConexao(tabDados);
  edtPorta = CaixaConexao(tabDados);
  edtUsuario = CaixaConexao(tabDados);
  edtSenha = CaixaConexao(tabDados);
  edtSenha->setEchoMode(QLineEdit::Password);
  edtBanco = CaixaConexao(tabDados);
  chkTestarRestauracao =
      new QCheckBox(QStringLiteral("Testar a restauração após o backup"), tabDados);
  cbxBancos = new QComboBox(tabDados);
  // Enabled only once a test has listed databases in ConcluirTeste; AplicarConexao disables it
  // again.
  cbxBancos->setEnabled(false);
  cbxBancos->setPlaceholderText(QStringLiteral("(use \"Testar conexão\" para listar)"));
  lblTesteConexao = new QLabel(tabDados);
  lblTesteConexao->setWordWrap(true);
  lblTesteConexao->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Room for a refusal with the server's text from the start: a wrapped
  // label does not make the tab's rows give way on its own.
  lblTesteConexao->setMinimumHeight(3 * lblTesteConexao->fontMetrics().lineSpacing());
  lblTesteConexao->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* grade = new QGridLayout;
  auto* rotuloNome = new QLabel(QStringLiteral("Nome"), tabDados);
  rotuloNome->setBuddy(edtNomeTarefa);
  grade->addWidget(rotuloNome, 0, 0);
  // The name spans columns 1 to 3, the full width of the boxes below it.
  grade->addWidget(edtNomeTarefa, 0, 1, 1, 3);
  grade->addWidget(cxButton1, 1, 0, 1, 2);
  grade->addWidget(btnTestarConexao, 1, 2, 1, 2);
  Rotulo(grade, QStringLiteral("Servidor"), edtServidor, 2, 0);
  Rotulo(grade, QStringLiteral("Porta"), edtPorta, 2, 2);
  Rotulo(grade, QStringLiteral("Usuário"), edtUsuario, 3, 0);
  Rotulo(grade, QStringLiteral("Senha"), edtSenha, 3, 2);
  Rotulo(grade, QStringLiteral("Banco"), edtBanco, 4, 0);
  grade->addWidget(chkTestarRestauracao, 4, 2, 1, 2);
  Rotulo(grade, QStringLiteral("Bancos do servidor"), cbxBancos, 5, 0);
  grade->addWidget(lblTesteConexao, 6, 0, 1, 4);
  grade->setColumnStretch(1, 3);
  grade->setColumnStretch(3, 1);

  quadro = new TQuadroAgendamento(tabDados);
  auto* coluna = new QVBoxLayout(tabDados);
  coluna->addLayout(grade);
  coluna->addWidget(quadro);
  coluna->addStretch();
  pgcPrincipal->addTab(tabDados, QStringLiteral("Dados"));
  quadroRemoto = new TQuadroCopiaExterna(pgcPrincipal);
  pgcPrincipal->addTab(quadroRemoto, QStringLiteral("Cópia externa"));

  auto* botoes = CriarBotoes(this, QStringLiteral("Confirmar"), QStringLiteral("Cancelar"),
                             btnConfirmar, btnCancelar);

  auto* principal = new QVBoxLayout(this);
  principal->addWidget(pgcPrincipal, 1);
  principal->addLayout(botoes);
  FixarTamanho(this, QSize(710, 520));

  connect(cxButton1, &QPushButton::clicked, this,
          [this] { ExecutarComando(this, [this] { cxButton1Click(); }); });
  connect(btnConfirmar, &QPushButton::clicked, this,
          [this] { ExecutarComando(this, [this] { Confirmar(); }); });
  connect(btnTestarConexao, &QPushButton::clicked, this, [this] { TestarConexaoBanco(); });
  // activated fires on a user's pick, not on the setCurrentIndex in ConcluirTeste; the pick goes
  // to edtBanco and to FConexao, so the connect dialog starts with it.
  connect(cbxBancos, &QComboBox::activated, this, [this](int AIndice) {
    edtBanco->setText(cbxBancos->itemText(AIndice));
    FConexao.Banco = Utf8(edtBanco->text());
  });
}

// Does not join: EncerrarTeste only clears Janela, and the detached worker finishes on its own.
TfrmManTarefa::~TfrmManTarefa() { EncerrarTeste(); }

void TfrmManTarefa::Executar(const std::string& ASecao) {
  // An empty ASecao loads the section NovaSecao() names, so a new task starts from what
  // LerTarefaBanco gives for it.
  Carregar(ASecao.empty() ? NovaSecao() : ASecao);
  exec();
}

void TfrmManTarefa::Carregar(const std::string& ASecao) {
  FSecao = ASecao;
  const TIniFile ini(CaminhoIni(FDiretorio, ARQUIVO_TAREFAS));
  const TDadosTarefaBanco t = LerTarefaBanco(ini, FSecao);
  edtNomeTarefa->setText(Texto(t.NomeTarefa));
  edtServidor->setText(Texto(t.Servidor));
  edtPorta->setText(Texto(t.Porta));
  edtUsuario->setText(Texto(t.Usuario));
  edtSenha->setText(Texto(t.Senha));
  edtBanco->setText(Texto(t.Banco));
  chkTestarRestauracao->setChecked(t.TestarRestauracao);
  quadro->Carregar(t.Agendamento);
  quadroRemoto->Carregar(t.Remoto);
  // Shown in no box; kept as loaded and handed back unchanged by Tarefa.
  FRemotoNoArquivo = t.RemotoNoArquivo;
  // Taken from the boxes after they are filled, not from t, so a value changed on its way through
  // a widget does not count as an edit in Alterado.
  FCarregado = ValoresTarefaBanco(Tarefa());
}

bool TfrmManTarefa::Alterado() const { return ValoresTarefaBanco(Tarefa()) != FCarregado; }

void TfrmManTarefa::reject() {
  // If the user keeps the edits, the dialog stays open and a running test continues.
  if (!DescartarEdicoes(this, Alterado())) return;
  EncerrarTeste();
  QDialog::reject();
}

void TfrmManTarefa::showEvent(QShowEvent* AEvento) {
  // Run each time the dialog appears, before Qt shows it.
  quadro->AtualizarEstados();
  QDialog::showEvent(AEvento);
}

TDadosTarefaBanco TfrmManTarefa::Tarefa() const {
  TDadosTarefaBanco t;
  t.NomeTarefa = Utf8(edtNomeTarefa->text());
  t.Servidor = Utf8(edtServidor->text());
  t.Porta = Utf8(edtPorta->text());
  t.Usuario = Utf8(edtUsuario->text());
  t.Senha = Utf8(edtSenha->text());
  t.Banco = Utf8(edtBanco->text());
  t.Agendamento = quadro->Agendamento();
  t.TestarRestauracao = chkTestarRestauracao->isChecked();
  t.Remoto = quadroRemoto->Destino();
  t.RemotoNoArquivo = FRemotoNoArquivo;
  return t;
}

void TfrmManTarefa::Validar() {
  std::vector<TProblemaControle> problemas;
  for (const TProblemaTarefa& p : ProblemasTarefaBanco(Tarefa())) {
    // Fields of the two frames map to their controls; the task's own fields give nullptr.
    QWidget* controle = ControleDosQuadros(p.Campo, *quadro, *quadroRemoto);
    // The connection boxes are filled only through the connect dialog.
    if (controle == nullptr)
      controle = p.Campo == TCampoTarefa::Nome ? static_cast<QWidget*>(edtNomeTarefa) : cxButton1;
    problemas.emplace_back(controle, p.Mensagem);
  }
  LevantarProblemas(problemas);
}

void TfrmManTarefa::Gravar() {
  // Writes the whole section from the values ValoresTarefaBanco builds out of the current boxes.
  GravarSecao(CaminhoIni(FDiretorio, ARQUIVO_TAREFAS), FSecao, ValoresTarefaBanco(Tarefa()));
}

void TfrmManTarefa::Confirmar() {
  Validar();
  // After Validar, so a rejected confirmation keeps the test; before Gravar, so no outcome reaches
  // a closed editor.
  EncerrarTeste();
  Gravar();
  accept();
}

void TfrmManTarefa::AplicarConexao(const TParametrosConexao& AConexao) {
  // Checked before anything changes: a password that cannot be stored leaves the boxes and
  // FConexao on the former connection.
  TvmUtil::ValidarSenhaArmazenavel(AConexao.Senha);
  // A list or a test of the former connection no longer applies.
  EncerrarTeste();
  btnTestarConexao->setText(QStringLiteral("Testar conexão"));
  lblTesteConexao->clear();
  cbxBancos->clear();
  cbxBancos->setEnabled(false);
  FConexao = AConexao;
  edtServidor->setText(Texto(AConexao.Servidor));
  edtUsuario->setText(Texto(AConexao.Usuario));
  edtSenha->setText(Texto(AConexao.Senha));
  edtBanco->setText(Texto(AConexao.Banco));
  edtPorta->setText(QString::number(AConexao.Porta));
}

// The dialog accepts only a connection that opened; a cancel is silent.
void TfrmManTarefa::cxButton1Click() {
  TfrmManConexao dialogo(FConexao, this);
  if (dialogo.exec() == QDialog::Accepted) AplicarConexao(dialogo.Parametros());
}

void TfrmManTarefa::TestarConexaoBanco() {
  if (FTeste) {  // the button reads "Cancelar teste"
    // The detached worker keeps running until its own time limit, but finds Janela cleared and
    // posts nothing.
    EncerrarTeste();
    ConcluirTeste(false, {}, QStringLiteral("Teste de conexão cancelado."));
    return;
  }
  TParametrosConexao p;
  p.Servidor = Utf8(edtServidor->text());
  p.Usuario = Utf8(edtUsuario->text());
  p.Senha = Utf8(edtSenha->text());
  p.Banco = Utf8(edtBanco->text());
  // An empty port box tests with 3306, the same value ConcluirTeste stores; text that is not a
  // number gives 0 from toUInt.
  p.Porta = edtPorta->text().isEmpty() ? 3306 : edtPorta->text().toUInt();
  // No thread starts and FTeste stays empty; the message goes straight to the label and the
  // signal.
  if (p.Servidor.empty()) {
    ConcluirTeste(false, {},
                  QStringLiteral("Informe a conexão em \"Buscar informações da conexão\"."));
    return;
  }
  // Both the editor and the worker hold it, so the mutex outlives whichever of them ends first.
  auto teste = std::make_shared<TTeste>();
  teste->Janela = this;
  FTeste = teste;
  btnTestarConexao->setText(QStringLiteral("Cancelar teste"));
  const QString servidor = QStringLiteral("%1:%2").arg(Texto(p.Servidor)).arg(p.Porta);
  lblTesteConexao->setText(QStringLiteral("Conectando a %1...").arg(servidor));
  // Left to end on its own when dropped: a connection attempt cannot be
  // cut short, and the user does not wait for its time limit.
  std::thread([teste, p, servidor] {
    bool sucesso = false;
    std::vector<std::string> bancos;
    QString texto;
    try {
      bancos = ListarBancos(p);
      sucesso = true;
      texto = QStringLiteral("Conexão estabelecida com %1: %2 banco(s) de dados.")
                  .arg(servidor)
                  .arg(bancos.size());
      // A server that answers but lacks the named database counts as a failure, yet the list is
      // still delivered: e.g. 3 databases without "vendas" give sucesso false and a filled combo
      // box.
      if (!p.Banco.empty() && std::find(bancos.begin(), bancos.end(), p.Banco) == bancos.end()) {
        sucesso = false;
        texto += QStringLiteral(" O banco \"%1\" não está entre eles.").arg(Texto(p.Banco));
      }
    } catch (const std::exception& erro) {
      texto = QStringLiteral("Não foi possível conectar a %1.\nDetalhe: %2")
                  .arg(servidor, QString::fromUtf8(erro.what()));
    }
    // The lock is kept through the post, so EncerrarTeste, including the one the destructor runs,
    // waits until the call is queued on a live window.
    const std::lock_guard<std::mutex> trava(teste->Trava);
    TfrmManTarefa* janela = teste->Janela;
    if (janela == nullptr) return;
    // Delivered on the window's thread; dropped with the window.
    QMetaObject::invokeMethod(
        janela,
        [janela, teste, sucesso, bancos, texto] {
          // A test that was dropped and restarted has a new FTeste, so the old worker's result is
          // ignored here.
          if (janela->FTeste != teste) return;
          // Clears FTeste before ConcluirTeste, so Testando is already false when the signal is
          // emitted.
          janela->EncerrarTeste();
          janela->ConcluirTeste(sucesso, bancos, texto);
        },
        Qt::QueuedConnection);
  }).detach();
}

void TfrmManTarefa::ConcluirTeste(bool ASucesso, const std::vector<std::string>& ABancos,
                                  const QString& ATexto) {
  btnTestarConexao->setText(QStringLiteral("Testar conexão"));
  lblTesteConexao->setText(ATexto);
  // A failure with no list leaves the combo box and FConexao as they were.
  if (!ABancos.empty()) {
    cbxBancos->clear();
    for (const std::string& banco : ABancos) cbxBancos->addItem(Texto(banco));
    // findText gives -1 when the box's database is not listed, leaving no item selected and the
    // placeholder shown.
    cbxBancos->setCurrentIndex(cbxBancos->findText(edtBanco->text()));
    cbxBancos->setEnabled(true);
    // This connection opened: the connect dialog starts from it.
    FConexao.Servidor = Utf8(edtServidor->text());
    FConexao.Usuario = Utf8(edtUsuario->text());
    FConexao.Senha = Utf8(edtSenha->text());
    FConexao.Banco = Utf8(edtBanco->text());
    FConexao.Porta = edtPorta->text().isEmpty() ? 3306 : edtPorta->text().toUInt();
  }
  emit TesteConexaoConcluido(ASucesso, ATexto);
}

void TfrmManTarefa::EncerrarTeste() {
  if (!FTeste) return;
  // Moving out empties FTeste first; taking the lock then waits for a worker that is in the middle
  // of posting.
  const std::shared_ptr<TTeste> teste = std::move(FTeste);
  const std::lock_guard<std::mutex> trava(teste->Trava);
  teste->Janela = nullptr;
}

}  // namespace velmarith
