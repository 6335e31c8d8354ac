/*
 * The manager's main window and the program's start. The constructor builds the ribbon and the
 * grids, then routes each ribbon command through Comando, which runs a member function and shows
 * its failure in a box titled by the command. Moving the focused row of the task list triggers
 * actRefresh, which reloads the detail, the history and the state of the focused task; FCarregando
 * silences that trigger while the list is refilled or the focus is set in code, so each change
 * costs one refresh. The first show loads the tasks and demands complete settings, ending the
 * program when the user refuses. IniciarPrograma makes the application, holds the single-instance
 * lock and runs the window's event loop.
 */
#include "untMain.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <clocale>

#include "Aplicacao.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Controles.h"
#include "DadosPainel.h"
#include "DialogoRestauracao.h"
#include "EstadoJanela.h"
#include "Icones.h"
#include "Plataforma/Erros.h"
#include "Plataforma/InstanciaUnica.h"
#include "untManOpcoes.h"
#include "untManTarefa.h"
#include "untManTarefaArquivo.h"

namespace velmarith {

namespace {

// Base title; VerificarConfiguracao puts the installation's identification in front, as
// "<identificação> - Backup - Velmarith".
const QString CAPTION = QStringLiteral("Backup - Velmarith");
// On the first cell of a history row: whether its copy is still there.
constexpr int PAPEL_COPIA_EXISTE = Qt::UserRole + 1;

// Cells of all three grids are read-only; the std::string is turned into a QString by Texto.
QStandardItem* Celula(const std::string& ATexto) {
  auto* celula = new QStandardItem(Texto(ATexto));
  celula->setEditable(false);
  return celula;
}

// Refills a table with updates of its grid suspended, so it redraws once.
template <typename Linhas, typename Colunas>
void Preencher(QStandardItemModel* ATabela, TGradeDados* AGrade, const Linhas& ALinhas,
               Colunas AColunas) {
  AGrade->setUpdatesEnabled(false);
  // With an empty ALinhas the table ends empty, and its grid is still adjusted and redrawn.
  ATabela->removeRows(0, ATabela->rowCount());
  for (const auto& linha : ALinhas) ATabela->appendRow(AColunas(linha));
  AGrade->AjustarLinhas();
  AGrade->setUpdatesEnabled(true);
}

}  // namespace

TfrmMain::TfrmMain(std::string ADiretorio, QWidget* APai)
    : QMainWindow(APai), FDiretorio(std::move(ADiretorio)) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(CAPTION);
  CriarFaixa();
  // The grids must exist before the connections below, which reach gradeTarefas's selection model.
  CriarGrades();
  resize(1024, 700);

  connect(btnNovaTarefaBancoDados, &QAction::triggered, this,
          [this] { Comando(&TfrmMain::NovaTarefaBancoDados, QStringLiteral("Nova tarefa")); });
  connect(btnNovaTarefaArquivos, &QAction::triggered, this,
          [this] { Comando(&TfrmMain::NovaTarefaArquivos, QStringLiteral("Nova tarefa")); });
  connect(btnEditar, &QToolButton::clicked, this,
          [this] { Comando(&TfrmMain::EditarTarefa, QStringLiteral("Editar tarefa")); });
  connect(btnRemover, &QToolButton::clicked, this,
          [this] { Comando(&TfrmMain::RemoverTarefa, QStringLiteral("Remover tarefa")); });
  connect(btnOpcoes, &QToolButton::clicked, this,
          [this] { Comando(&TfrmMain::Opcoes, QStringLiteral("Opções")); });
  connect(btnExecutar, &QToolButton::clicked, this,
          [this] { Comando(&TfrmMain::ExecutarAgora, QStringLiteral("Executar agora")); });
  connect(actRefresh, &QAction::triggered, this,
          [this] { Comando(&TfrmMain::actRefreshExecute, QStringLiteral("Atualizar")); });
  connect(btnLimparHistorico, &QAction::triggered, this,
          [this] { Comando(&TfrmMain::LimparHistorico, QStringLiteral("Limpar histórico")); });
  connect(btnRestaurar, &QAction::triggered, this,
          [this] { Comando(&TfrmMain::RestaurarCopia, QStringLiteral("Restaurar cópia")); });
  // Each change of the focused task refreshes its detail and history, except while FCarregando is
  // set.
  connect(gradeTarefas->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!FCarregando) actRefresh->trigger();
  });
  CriarMenuTarefa();
}

// The member pointer is wrapped in a lambda so that ExecutarComando, given the window, can run any
// parameterless command and show its failure.
void TfrmMain::Comando(void (TfrmMain::*AMetodo)(), const QString& ATitulo) {
  ExecutarComando(
      this, [this, AMetodo] { (this->*AMetodo)(); }, ATitulo);
}

void TfrmMain::showEvent(QShowEvent* AEvento) {
  QMainWindow::showEvent(AEvento);
  // Later show events, such as a window shown again, neither reload the tasks nor check the
  // settings again.
  if (FMostrado) return;
  FMostrado = true;
  // After the window is on screen, so that the options dialog has a parent
  // to stand over.
  QTimer::singleShot(0, this, [this] { Comando(&TfrmMain::FormShow); });
}

void TfrmMain::Mostrar() {
  if (RestaurarEstadoJanela({this, divisor, gradeTarefas->horizontalHeader()}))
    show();
  else
    showMaximized();
}

void TfrmMain::closeEvent(QCloseEvent* AEvento) {
  // Only a window the user has seen has a place worth keeping.
  if (isVisible()) SalvarEstadoJanela({this, divisor, gradeTarefas->horizontalHeader()});
  QMainWindow::closeEvent(AEvento);
}

void TfrmMain::FormShow() {
  CarregarTarefas();
  VerificarConfiguracao();
}

// Column 1 of the task table holds the Id; column 0 holds the name, with the task's type under
// Qt::UserRole.
std::string TfrmMain::IdFocado() const {
  const int linha = LinhaFocada();
  if (linha < 0) return {};
  return Utf8(cdsDados->item(linha, 1)->text());
}

int TfrmMain::LinhaFocada() const {
  // An empty table gives -1 even if the view still holds a current index.
  if (cdsDados->rowCount() == 0) return -1;
  const QModelIndex atual = gradeTarefas->currentIndex();
  return atual.isValid() ? atual.row() : -1;
}

void TfrmMain::FocarLinha(int ALinha) {
  if (ALinha >= 0 && ALinha < cdsDados->rowCount()) {
    FCarregando = true;  // one refresh below, not one per signal
    // Both calls can emit currentRowChanged; with FCarregando set neither refreshes, and the
    // trigger at the end refreshes once.
    gradeTarefas->setCurrentIndex(cdsDados->index(ALinha, 0));
    gradeTarefas->selectRow(ALinha);
    FCarregando = false;
  }
  // Runs even for a row out of range, e.g. FocarLinha(-1) on an empty list: the focus stays and
  // the detail and history are loaded for an empty Id.
  actRefresh->trigger();
}

void TfrmMain::CarregarTarefas() {
  // The rows of cdsDados follow FTarefas one to one; columns 2 to 4 start empty.
  FTarefas = ListarTarefas(FDiretorio);
  FCarregando = true;
  Preencher(cdsDados, gradeTarefas, FTarefas, [](const TLinhaTarefa& ALinha) {
    auto* nome = Celula(ALinha.NomeTarefa);
    nome->setData(Texto(ALinha.Tipo), Qt::UserRole);  // the Tipo field, not shown
    // The state columns are filled by AtualizarEstado.
    return QList<QStandardItem*>{nome, Celula(ALinha.Id), Celula({}), Celula({}), Celula({})};
  });
  FCarregando = false;
  // State columns are filled before the focus is set, so the refresh from FocarLinha sees them.
  AtualizarEstado();
  // The first task gets the focus after every reload, which also refreshes the detail and history.
  FocarLinha(0);
}

void TfrmMain::CarregarDetalhe(const std::string& ASecao) {
  QFont negrito = gradeDetalhe->font();
  negrito.setBold(true);
  Preencher(cdsDetalhe, gradeDetalhe, ListarDetalhe(FDiretorio, ASecao),
            [&negrito](const TLinhaDetalhe& ALinha) {
              auto* propriedade = Celula(ALinha.Propriedade);
              propriedade->setFont(negrito);
              return QList<QStandardItem*>{propriedade, Celula(ALinha.Valor)};
            });
  // The first property row is made current; an empty detail leaves no current row.
  if (cdsDetalhe->rowCount() > 0) gradeDetalhe->setCurrentIndex(cdsDetalhe->index(0, 0));
}

// A copy that rotation deleted stays in the history, greyed and marked, and
// is not offered for restore. A file task's entry names the kind of its run
// under its date (a column more would not fit beside the task list).
void TfrmMain::CarregarHistorico(const std::string& ASecao) {
  const QColor apagada = palette().color(QPalette::Disabled, QPalette::Text);
  Preencher(cdsHistorico, gradeHistorico, ListarHistorico(FDiretorio, ASecao),
            [&apagada](const TLinhaHistorico& ALinha) {
              // With TipoExecucao empty the cell shows only DataHora; otherwise DataHora and
              // TipoExecucao on two lines.
              const std::string quando = ALinha.TipoExecucao.empty()
                                             ? ALinha.DataHora
                                             : ALinha.DataHora + '\n' + ALinha.TipoExecucao;
              QList<QStandardItem*> linha{Celula(quando), Celula(ALinha.Destino),
                                          Celula(NumerosPtBr(ALinha.Tamanho))};
              // Column 0 carries whether the copy exists, read by AtualizarRestauracao and
              // RestaurarCopia.
              linha[0]->setData(ALinha.Existe, PAPEL_COPIA_EXISTE);
              // The raw Destino is kept apart because the visible text may gain the "(não existe
              // mais)" suffix; RestaurarCopia passes this value on.
              linha[1]->setData(Texto(ALinha.Destino), Qt::UserRole);
              if (!ALinha.Existe) {
                linha[1]->setText(linha[1]->text() + QStringLiteral(" (não existe mais)"));
                for (QStandardItem* celula : linha) {
                  celula->setForeground(apagada);
                  celula->setToolTip(
                      QStringLiteral("A cópia não existe mais (apagada pela rotação de cópias "
                                     "ou fora dela): não há o que restaurar."));
                }
              }
              return linha;
            });
  if (cdsHistorico->rowCount() > 0) gradeHistorico->setCurrentIndex(cdsHistorico->index(0, 0));
  // Called after the first row is made current, so both restore buttons follow it; an empty
  // history disables them.
  AtualizarRestauracao();
}

void TfrmMain::AtualizarRestauracao() {
  const QModelIndex atual = gradeHistorico->currentIndex();
  const bool existe =
      atual.isValid() && cdsHistorico->item(atual.row(), 0)->data(PAPEL_COPIA_EXISTE).toBool();
  btnRestaurar->setEnabled(existe);
  btnRestaurarCopia->setEnabled(existe);
}

void TfrmMain::actRefreshExecute() {
  const std::string id = IdFocado();
  CarregarDetalhe(id);
  CarregarHistorico(id);
  FAssinaturaFocada.clear();  // the state rows and the error come back with it
  AtualizarEstado();
}

// Each editor is made for one use. A task of any type but "Arquivo" opens
// in the database task editor.
void TfrmMain::AbrirEditor(bool AArquivo, const std::string& ASecao) {
  // The editor lives on the stack only for this call and is destroyed when Executar returns.
  if (AArquivo) {
    TfrmManTarefaArquivo editor(FDiretorio, {}, this);
    editor.Executar(ASecao);
  } else {
    TfrmManTarefa editor(FDiretorio, this);
    editor.Executar(ASecao);
  }
}

// The list is reloaded whether the editor was confirmed or cancelled.
void TfrmMain::NovaTarefaBancoDados() {
  AbrirEditor(false, {});
  CarregarTarefas();
  // The last row gets the focus; on an empty list this is -1, which only refreshes.
  FocarLinha(cdsDados->rowCount() - 1);
}

void TfrmMain::NovaTarefaArquivos() {
  AbrirEditor(true, {});
  CarregarTarefas();
  FocarLinha(cdsDados->rowCount() - 1);
}

void TfrmMain::EditarTarefa() {
  const int linha = LinhaFocada();
  if (linha < 0) throw EvmErro("Não há tarefa selecionada para realizar a edição");
  // The type stored on column 0 by CarregarTarefas decides which editor opens.
  const QString tipo = cdsDados->item(linha, 0)->data(Qt::UserRole).toString();
  AbrirEditor(tipo == QString::fromUtf8(TIPO_ARQUIVO), IdFocado());
  CarregarTarefas();
  // Row kept from before the reload: if the list shrank below it, the focus stays on row 0, set by
  // CarregarTarefas.
  if (linha < cdsDados->rowCount()) FocarLinha(linha);
}

void TfrmMain::RemoverTarefa() {
  if (LinhaFocada() < 0) throw EvmErro("Não há tarefa selecionada para remover");
  QMessageBox pergunta(QMessageBox::Question, QStringLiteral("Aviso"),
                       QStringLiteral("Deseja remover a tarefa selecionada?"),
                       QMessageBox::Yes | QMessageBox::No, this);
  // Enter in the box keeps the task.
  pergunta.setDefaultButton(QMessageBox::No);
  pergunta.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
  pergunta.button(QMessageBox::No)->setText(QStringLiteral("Não"));
  if (pergunta.exec() != QMessageBox::Yes) return;
  // Qualified so that the free function is called; the unqualified name would find this member.
  velmarith::RemoverTarefa(FDiretorio, IdFocado());
  // Reloading puts the focus back on the first task.
  CarregarTarefas();
}

void TfrmMain::RestaurarCopia() {
  const QModelIndex atual = gradeHistorico->currentIndex();
  if (!atual.isValid()) throw EvmErro("Não há cópia selecionada no histórico para restaurar");
  if (!cdsHistorico->item(atual.row(), 0)->data(PAPEL_COPIA_EXISTE).toBool())
    throw EvmInformacao("Esta cópia não existe mais: não há o que restaurar");
  // The Destino from Qt::UserRole, not the cell's text, which may carry the suffix.
  const std::string copia = Utf8(cdsHistorico->item(atual.row(), 1)->data(Qt::UserRole).toString());
  TfrmRestaurar dialogo(FDiretorio, IdFocado(), copia, this);
  dialogo.exec();
}

void TfrmMain::LimparHistorico() {
  // Qualified for the same reason as in RemoverTarefa; an empty Id is passed on when no task is
  // focused.
  velmarith::LimparHistorico(FDiretorio, IdFocado());
  // Goes through Comando, so a failing refresh shows its own box titled "Atualizar".
  actRefresh->trigger();
}

void TfrmMain::Opcoes() {
  {
    TfrmManOpcoes opcoes(FDiretorio, this);
    opcoes.Executar();
  }
  VerificarConfiguracao();
}

void TfrmMain::VerificarConfiguracao() {
  const TConfiguracao configuracao = LerConfiguracao(FDiretorio);
  if (configuracao.Completa()) {
    setWindowTitle(Texto(configuracao.Identificacao) + QStringLiteral(" - ") + CAPTION);
    return;
  }
  TfrmManOpcoes opcoes(FDiretorio, this);
  const QString motivo = QStringLiteral(
      "Antes de começar, informe a identificação desta instalação e quem recebe os avisos de "
      "falha dos backups: sem elas o gerenciador não continua.");
  // A cancelled dialog while the settings are incomplete ends the program.
  if (!opcoes.Executar(motivo)) {
    EncerrarPrograma();
    return;
  }
  // The title names the installation as soon as it is confirmed.
  const TConfiguracao confirmada = LerConfiguracao(FDiretorio);
  // The settings are read again: confirming the dialog does not itself prove they are now
  // complete.
  if (confirmada.Completa())
    setWindowTitle(Texto(confirmada.Identificacao) + QStringLiteral(" - ") + CAPTION);
}

void TfrmMain::EncerrarPrograma() {
  // FEncerrado is set before the signal so that Encerrado() already reports it to anyone reacting.
  FEncerrado = true;
  emit ProgramaEncerrado();
  // closeEvent still saves the window's position, since the window is visible here.
  close();
}

namespace {

// Qt's own texts (file dialogs, standard buttons) in Portuguese when the
// translations are installed.
void TraduzirQt(QApplication& AAplicacao) {
  // Owned by the application; when the catalogue is not found it is not installed and Qt's texts
  // keep their default language.
  auto* tradutor = new QTranslator(&AAplicacao);
  if (tradutor->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(tradutor);
}

}  // namespace

bool InstanciaLiberada(const plataforma::TInstanciaUnica& AInstancia) {
  if (AInstancia.Adquirida()) return true;
  QMessageBox aviso(QMessageBox::Critical, QStringLiteral("Aviso"),
                    QStringLiteral("O sistema já está em execução."), QMessageBox::Ok);
  aviso.exec();
  return false;
}

int IniciarPrograma(int argc, char* argv[]) {
  QApplication aplicacao(argc, argv);
  // The C runtime's locale is taken from the environment, beside Qt's own.
  std::setlocale(LC_ALL, "");
  TraduzirQt(aplicacao);
  // The desktop entry's name ties the windows to the menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("velmarith-backup"));
  QApplication::setWindowIcon(IconeAplicacao());
  try {
    // The lock lives to the end of the try block, so it is held while the event loop runs.
    plataforma::TInstanciaUnica instancia("Velmarith.Backup");
    // A second instance warns and exits with code 0.
    if (!InstanciaLiberada(instancia)) return 0;
    TfrmMain janela(PastaArquivosConfiguracao());
    // Queued: quit is delivered by the event loop after EncerrarPrograma has returned from
    // close().
    QObject::connect(&janela, &TfrmMain::ProgramaEncerrado, &aplicacao, &QApplication::quit,
                     Qt::QueuedConnection);
    janela.Mostrar();
    // The event loop's result becomes the program's exit code.
    return QApplication::exec();
  } catch (const std::exception& erro) {
    // The failure is shown with no parent window and the program exits with code 1.
    MostrarErro(nullptr, erro);
    return 1;
  }
}

}  // namespace velmarith
