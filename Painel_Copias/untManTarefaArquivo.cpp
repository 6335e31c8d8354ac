/*
 * Edits one file-backup task kept as a section of the tasks INI file in FDiretorio. Executar
 * chooses the section (a new one when none is given) and Carregar fills the tabs from it, then
 * keeps the values the controls produce as FCarregado. Tarefa gathers every control back into a
 * TDadosTarefaArquivo, which Alterado compares with that snapshot and Confirmar validates and
 * writes. The sources live in cdsDados, one row per path, with a delete button in column 1.
 * FRemotoNoArquivo has no control and passes unchanged from loading to saving.
 */
#include "untManTarefaArquivo.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "AbaEventosTarefa.h"
#include "Aplicacao.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "ConferenciaEditor.h"
#include "Controles.h"
#include "Dialogos.h"
#include "Icones.h"
#include "QuadroAgendamento.h"
#include "QuadroCopiaExterna.h"
#include "QuadroExecucao.h"

namespace velmarith {

// The connections come after the tabs are built because Arquivos1, Diretrios1 and quadro are only
// created inside CriarAbaDados; connecting earlier would use null pointers.
TfrmManTarefaArquivo::TfrmManTarefaArquivo(std::string ADiretorio,
                                           plataforma::TOpcoesControleServicos AOpcoesServicos,
                                           QWidget* APai)
    : QDialog(APai, JANELA_DIALOGO), FDiretorio(std::move(ADiretorio)) {
  setObjectName(QStringLiteral("frmManTarefaArquivo"));
  setWindowTitle(QStringLiteral("Manutenção de tarefa"));

  pgcPrincipal = new QTabWidget(this);
  pgcPrincipal->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; }"));
  pgcPrincipal->addTab(CriarAbaDados(), QStringLiteral("Dados"));
  pgcPrincipal->addTab(CriarAbaEventos(AOpcoesServicos), QStringLiteral("Eventos"));
  quadroRemoto = new TQuadroCopiaExterna(this);
  pgcPrincipal->addTab(quadroRemoto, QStringLiteral("Cópia externa"));
  quadroExecucao = new TQuadroExecucao(this);
  pgcPrincipal->addTab(quadroExecucao, QStringLiteral("Execução"));

  auto* botoes = CriarBotoes(this, QStringLiteral("Confirmar"), QStringLiteral("Cancelar"),
                             btnConfirmar, btnCancelar);
  auto* principal = new QVBoxLayout(this);
  principal->addWidget(pgcPrincipal, 1);
  principal->addLayout(botoes);
  FixarTamanho(this, QSize(723, 545));

  connect(btnConfirmar, &QPushButton::clicked, this,
          [this] { ExecutarComando(this, [this] { Confirmar(); }); });
  connect(Arquivos1, &QAction::triggered, this,
          [this] { ExecutarComando(this, [this] { AdicionarArquivos(); }); });
  connect(Diretrios1, &QAction::triggered, this,
          [this] { ExecutarComando(this, [this] { AdicionarDiretorio(); }); });
  // This keeps the Execução tab in step while the user edits the schedule; Carregar also sets it
  // once directly.
  connect(quadro->chkUtilizarMarcaTempo, &QCheckBox::toggled, quadroExecucao,
          &TQuadroExecucao::DefinirMarcaTempo);
}

QWidget* TfrmManTarefaArquivo::CriarAbaDados() {
  auto* tabDados = new QWidget(this);
  edtNomeTarefa = new QLineEdit(tabDados);
  UsarMaiusculas(edtNomeTarefa);
  auto* rotuloNome = new QLabel(QStringLiteral("Nome"), tabDados);
  rotuloNome->setBuddy(edtNomeTarefa);

  // Column 0 holds the path text that Origem reads back; column 1 only hosts the delete button,
  // fixed at 28 pixels.
  cdsDados = new QStandardItemModel(0, 2, this);
  gradeOrigem = new TGradeDados(tabDados);
  gradeOrigem->setModel(cdsDados);
  gradeOrigem->horizontalHeader()->setVisible(false);
  gradeOrigem->verticalHeader()->setVisible(false);
  gradeOrigem->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  gradeOrigem->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  gradeOrigem->setColumnWidth(1, 28);
  gradeOrigem->setShowGrid(false);
  // Six rows before it scrolls: the tab stays within a 768-pixel screen with
  // the retention row below "Manter".
  gradeOrigem->DefinirAlturaPreferida(136);

  btnAdd = new QPushButton(QStringLiteral("Adicionar"), tabDados);
  btnAdd->setAutoDefault(false);
  auto* Menu = new QMenu(btnAdd);
  Arquivos1 = Menu->addAction(QStringLiteral("Arquivos"));
  Diretrios1 = Menu->addAction(QStringLiteral("Diretórios"));
  btnAdd->setMenu(Menu);

  quadro = new TQuadroAgendamento(tabDados);
  // Names and sizes are always compared after a folder copy; reading every
  // byte back again is the task's choice.
  chkVerificarConteudo = new QCheckBox(
      QStringLiteral("Conferir o conteúdo de cada arquivo copiado (mais lento)"), tabDados);

  auto* nome = new QHBoxLayout;
  nome->addWidget(rotuloNome);
  nome->addWidget(edtNomeTarefa, 1);
  auto* adicionar = new QHBoxLayout;
  adicionar->addWidget(btnAdd);
  adicionar->addStretch();
  auto* coluna = new QVBoxLayout(tabDados);
  coluna->addLayout(nome);
  coluna->addWidget(gradeOrigem, 1);
  coluna->addLayout(adicionar);
  coluna->addWidget(quadro);
  coluna->addWidget(chkVerificarConteudo);
  return tabDados;
}

QWidget* TfrmManTarefaArquivo::CriarAbaEventos(
    const plataforma::TOpcoesControleServicos& AOpcoesServicos) {
  auto* tabEventos = new QWidget(this);
  gpbEventosPreBackup =
      new TQuadroEventos(QStringLiteral("Eventos pré-backup"), AOpcoesServicos, tabEventos);
  gpbEventosPosBackup =
      new TQuadroEventos(QStringLiteral("Eventos pós-backup"), AOpcoesServicos, tabEventos);
  auto* coluna = new QVBoxLayout(tabEventos);
  coluna->addWidget(gpbEventosPreBackup);
  coluna->addWidget(gpbEventosPosBackup);
  return tabEventos;
}

void TfrmManTarefaArquivo::Executar(const std::string& ASecao) {
  // Carregar runs before exec so the controls already hold the task when the window appears; exec
  // blocks until the dialog is accepted or rejected.
  Carregar(ASecao.empty() ? NovaSecao() : ASecao);
  exec();
}

void TfrmManTarefaArquivo::Carregar(const std::string& ASecao) {
  FSecao = ASecao;
  const TIniFile ini(CaminhoIni(FDiretorio, ARQUIVO_TAREFAS));
  const TDadosTarefaArquivo t = LerTarefaArquivo(ini, FSecao);
  edtNomeTarefa->setText(Texto(t.NomeTarefa));
  CarregarOrigem(t.Origem);
  gpbEventosPreBackup->CarregarEventos(t.EventosPreBackup);
  gpbEventosPosBackup->CarregarEventos(t.EventosPosBackup);
  quadro->Carregar(t.Agendamento);
  quadroExecucao->Carregar(t.Execucao);
  // Set directly because QCheckBox::toggled fires only when the state actually changes, so loading
  // an unchanged value would not reach the Execução tab.
  quadroExecucao->DefinirMarcaTempo(t.Agendamento.UtilizarMarcaTempo);
  chkVerificarConteudo->setChecked(t.VerificarConteudo);
  quadroRemoto->Carregar(t.Remoto);
  FRemotoNoArquivo = t.RemotoNoArquivo;
  // The snapshot comes from the controls, not from t, so a value the controls alter while loading
  // does not make a freshly opened dialog look changed.
  FCarregado = ValoresTarefaArquivo(Tarefa());
}

// Both sides are the serialised key values, so only differences that would reach the stored
// section count as changes.
bool TfrmManTarefaArquivo::Alterado() const { return ValoresTarefaArquivo(Tarefa()) != FCarregado; }

void TfrmManTarefaArquivo::reject() {
  // The dialog closes only when DescartarEdicoes returns true; it is told whether anything changed
  // since loading.
  if (DescartarEdicoes(this, Alterado())) QDialog::reject();
}

void TfrmManTarefaArquivo::showEvent(QShowEvent* AEvento) {
  // Runs on every showing, before Qt shows the window, so the schedule frame's enabled states
  // match the loaded values.
  quadro->AtualizarEstados();
  QDialog::showEvent(AEvento);
}

TDadosTarefaArquivo TfrmManTarefaArquivo::Tarefa() const {
  TDadosTarefaArquivo t;
  t.NomeTarefa = Utf8(edtNomeTarefa->text());
  t.Origem = Origem();
  t.EventosPreBackup = gpbEventosPreBackup->Eventos();
  t.EventosPosBackup = gpbEventosPosBackup->Eventos();
  t.Agendamento = quadro->Agendamento();
  t.VerificarConteudo = chkVerificarConteudo->isChecked();
  t.Remoto = quadroRemoto->Destino();
  // No control holds this flag, so it is returned exactly as it was read and saving keeps it.
  t.RemotoNoArquivo = FRemotoNoArquivo;
  t.Execucao = quadroExecucao->Execucao();
  return t;
}

void TfrmManTarefaArquivo::Confirmar() {
  const TDadosTarefaArquivo tarefa = Tarefa();
  std::vector<TProblemaControle> problemas;
  for (const TProblemaTarefa& p : ProblemasTarefaArquivo(tarefa)) {
    // The default mapping covers the schedule and remote-copy fields; the tests below override it
    // for fields owned by this dialog, and the later match wins.
    QWidget* controle = ControleDosQuadros(p.Campo, *quadro, *quadroRemoto);
    if (p.Campo == TCampoTarefa::Nome) controle = edtNomeTarefa;
    if (p.Campo == TCampoTarefa::Origem)
      controle = tarefa.Origem.empty() ? static_cast<QWidget*>(btnAdd) : gradeOrigem;
    if (p.Campo == TCampoTarefa::EventosPreBackup) controle = gpbEventosPreBackup->grade;
    if (p.Campo == TCampoTarefa::EventosPosBackup) controle = gpbEventosPosBackup->grade;
    if (p.Campo == TCampoTarefa::TipoExecucao) controle = quadroExecucao->ControleTipo();
    if (p.Campo == TCampoTarefa::CompletaACada) controle = quadroExecucao->edtCompletaACada;
    problemas.emplace_back(controle, p.Mensagem);
  }
  // The write and accept come after this call, which raises every problem at once, so a task with
  // problems is neither written nor closed.
  LevantarProblemas(problemas);
  // Only this section is written, from the same tarefa value that was validated.
  GravarSecao(CaminhoIni(FDiretorio, ARQUIVO_TAREFAS), FSecao, ValoresTarefaArquivo(tarefa));
  accept();
}

std::vector<std::string> TfrmManTarefaArquivo::Origem() const {
  std::vector<std::string> origem;
  // Rows are read top to bottom, so the stored order is the grid's order.
  for (int i = 0; i < cdsDados->rowCount(); ++i) origem.push_back(Utf8(cdsDados->item(i)->text()));
  return origem;
}

void TfrmManTarefaArquivo::CarregarOrigem(const std::vector<std::string>& AOrigem) {
  // Earlier rows are removed first, so loading twice does not duplicate sources.
  cdsDados->removeRows(0, cdsDados->rowCount());
  for (const std::string& caminho : AOrigem) AcrescentarOrigem(Texto(caminho));
}

// A row: the path, and a button that deletes the row without asking.
void TfrmManTarefaArquivo::AcrescentarOrigem(const QString& ACaminho) {
  auto* caminho = new QStandardItem(ACaminho);
  caminho->setEditable(false);
  auto* botao = new QStandardItem;
  botao->setEditable(false);
  cdsDados->appendRow({caminho, botao});
  auto* excluir = new QToolButton(gradeOrigem);
  excluir->setIcon(Icone(TIcone::ExcluirLinha));
  excluir->setIconSize(QSize(14, 14));
  excluir->setAutoRaise(true);
  excluir->setToolTip(QStringLiteral("Excluir"));
  excluir->setFocusPolicy(Qt::NoFocus);
  // A persistent index follows its row as rows above it are removed. With rows 0, 1 and 2,
  // deleting row 0 and then clicking the old row 2's button gives linha.row() == 1; a row number
  // captured here would delete the wrong row, or none.
  const QPersistentModelIndex linha(botao->index());
  connect(excluir, &QToolButton::clicked, this, [this, linha] {
    // isValid skips a click for a row that is already gone.
    if (linha.isValid()) RemoverOrigem(linha.row());
  });
  gradeOrigem->setIndexWidget(botao->index(), excluir);
}

void TfrmManTarefaArquivo::RemoverOrigem(int ALinha) { cdsDados->removeRow(ALinha); }

void TfrmManTarefaArquivo::AdicionarArquivos() {
  const QStringList arquivos = EscolherArquivos(this);
  if (arquivos.isEmpty()) return;
  // Repainting is suspended while several rows are appended, so the grid redraws once at the end.
  gradeOrigem->setUpdatesEnabled(false);
  for (const QString& arquivo : arquivos) AcrescentarOrigem(arquivo);
  gradeOrigem->setUpdatesEnabled(true);
  // This selects the first row, not the rows just added.
  gradeOrigem->setCurrentIndex(cdsDados->index(0, 0));
}

void TfrmManTarefaArquivo::AdicionarDiretorio() {
  const QString diretorio = EscolherDiretorio(this);
  // An empty string means the picker was cancelled, so nothing is added.
  if (diretorio.isEmpty()) return;
  AcrescentarOrigem(diretorio);
  gradeOrigem->setCurrentIndex(cdsDados->index(0, 0));
}

}  // namespace velmarith
