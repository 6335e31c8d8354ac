#pragma once
// The manager's main window: the task list, the detail and the history of
// the focused task, and the commands that create, edit and remove tasks.

#include <QMainWindow>
#include <string>
#include <vector>

#include "DadosPainel.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTabWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace velmarith {

class TGradeDados;
struct TLinhaEstado;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  // ADiretorio: the folder of the INI files (the executable's own folder).
  explicit TfrmMain(std::string ADiretorio, QWidget* APai = nullptr);

  void CarregarTarefas();
  void CarregarDetalhe(const std::string& ASecao);
  void CarregarHistorico(const std::string& ASecao);
  // Ends the program when the settings are incomplete and the options
  // dialog is cancelled.
  void VerificarConfiguracao();

  // Id of the focused task; empty when the list is empty.
  std::string IdFocado() const;
  int LinhaFocada() const;
  void FocarLinha(int ALinha);
  bool Encerrado() const { return FEncerrado; }
  // Shows the window where and as large as the user left it; maximized the
  // first time. Closing the window saves that state.
  void Mostrar();

  // The commands, raising their failures (the buttons show them).
  void NovaTarefaBancoDados();
  void NovaTarefaArquivos();
  void EditarTarefa();
  void RemoverTarefa();
  void LimparHistorico();
  // Opens the restore dialog for the focused history entry.
  void RestaurarCopia();
  void Opcoes();
  // Asks the service to run the focused task on its next tick.
  void ExecutarAgora();
  // Shows the history tab of the focused task.
  void MostrarHistorico();
  // Asks for the cancel of the run whose progress is shown (cancelar.ini,
  // taken by the service or by the /EXECUTAR program that runs it).
  void CancelarExecucao();
  // The context menu's "Cancelar execução": the same request for the
  // focused task, when it runs.
  void CancelarExecucaoFocada();
  // "Cancelar execução" enabled only while the focused task runs (as
  // estado.ini says); called each time the menu opens.
  void AtualizarMenuTarefa();
  // The tasks' state columns, the progress of a running task and the
  // warning of a service that is not running, from estado.ini; the focused
  // task's last failure in lblErroTarefa and at the end of the detail tab;
  // its history read again when one of its runs ended.
  void AtualizarEstado();

  QTabWidget* Menu = nullptr;
  QToolButton* btnNovaTarefa = nullptr;
  QAction* btnNovaTarefaBancoDados = nullptr;
  QAction* btnNovaTarefaArquivos = nullptr;
  QToolButton* btnEditar = nullptr;
  QToolButton* btnRemover = nullptr;
  QToolButton* btnOpcoes = nullptr;
  QToolButton* btnExecutar = nullptr;
  QLabel* lblServicoParado = nullptr;
  QLabel* lblAndamento = nullptr;
  QLabel* lblErroTarefa = nullptr;
  QProgressBar* barAndamento = nullptr;
  QPushButton* btnCancelar = nullptr;  // beside the progress, while a run is shown
  QTimer* tmrEstado = nullptr;
  QAction* actRefresh = nullptr;
  QAction* btnLimparHistorico = nullptr;
  QAction* btnRestaurar = nullptr;
  QPushButton* btnRestaurarCopia = nullptr;
  QMenu* menuHistorico = nullptr;
  // The task list's context menu: Editar, Executar agora, Cancelar execução,
  // Excluir, Histórico.
  QMenu* menuTarefa = nullptr;
  QAction* actCancelarExecucao = nullptr;
  QSplitter* divisor = nullptr;
  TGradeDados* gradeTarefas = nullptr;
  TGradeDados* gradeDetalhe = nullptr;
  TGradeDados* gradeHistorico = nullptr;
  QTabWidget* pgcLog = nullptr;
  QStandardItemModel* cdsDados = nullptr;
  QStandardItemModel* cdsDetalhe = nullptr;
  QStandardItemModel* cdsHistorico = nullptr;

 signals:
  // The user refused to complete the settings: the program ends.
  void ProgramaEncerrado();

 protected:
  void showEvent(QShowEvent* AEvento) override;
  void closeEvent(QCloseEvent* AEvento) override;
  // Enter opens the focused task's editor, Delete removes it (after asking).
  bool eventFilter(QObject* AObjeto, QEvent* AEvento) override;

 private:
  void CriarFaixa();
  void CriarGrades();
  void CriarMenuTarefa();
  void CriarEstado(QVBoxLayout* ACaixa);
  void MostrarUltimaExecucao(const TLinhaEstado* ALinha);
  // "Restaurar" only for a copy that is still there.
  void AtualizarRestauracao();
  void FormShow();
  void actRefreshExecute();
  void AbrirEditor(bool AArquivo, const std::string& ASecao);
  void EncerrarPrograma();
  // Writes the cancel request for ASecao; the progress area says so when it
  // shows that run.
  void SolicitarCancelamentoDe(const std::string& ASecao);
  // Runs a command; a failure is shown in a box titled ATitulo.
  void Comando(void (TfrmMain::*AMetodo)(), const QString& ATitulo = {});

  std::string FDiretorio;
  std::string FSecaoAndamento;  // the task whose progress is shown; empty: none
  bool FMostrado = false;
  bool FCarregando = false;
  bool FEncerrado = false;
  std::vector<TLinhaTarefa> FTarefas;  // the rows of cdsDados, in order
  // What the focused task's state was at the last refresh; empty right
  // after the focus moved.
  std::string FAssinaturaFocada;
};

namespace plataforma {
class TInstanciaUnica;
}

// False, after the warning "O sistema já está em execução.", when another
// instance holds the lock.
bool InstanciaLiberada(const plataforma::TInstanciaUnica& AInstancia);

// Start of the program: one instance per machine, then the main window.
int IniciarPrograma(int argc, char* argv[]);

}  // namespace velmarith
