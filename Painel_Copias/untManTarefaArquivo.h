#pragma once
// The file task editor: the sources to copy or pack, the schedule,
// destination, keep-count and zip fields shared with the database editor,
// the events run before and after the copy, the off-site copy, and the kind
// of run (full, incremental, differential).

#include <QDialog>
#include <string>
#include <vector>

#include "Comum/Tarefas/DadosTarefa.h"
#include "Plataforma/ControleServicos.h"

class QAction;
class QLineEdit;
class QMenu;
class QCheckBox;
class QPushButton;
class QStandardItemModel;
class QTabWidget;

namespace velmarith {

class TGradeDados;
class TQuadroAgendamento;
class TQuadroCopiaExterna;
class TQuadroEventos;
class TQuadroExecucao;
struct TDadosTarefaArquivo;

class TfrmManTarefaArquivo : public QDialog {
  Q_OBJECT
 public:
  // ADiretorio: the folder of tarefas.ini. AOpcoesServicos: the service
  // control the picker lists.
  explicit TfrmManTarefaArquivo(std::string ADiretorio,
                                plataforma::TOpcoesControleServicos AOpcoesServicos = {},
                                QWidget* APai = nullptr);

  // Edits the section ASecao, or a new one when ASecao is empty; returns when
  // the dialog closes. The editor writes tarefas.ini itself.
  void Executar(const std::string& ASecao);
  void Carregar(const std::string& ASecao);
  const std::string& Secao() const { return FSecao; }
  // "Confirmar": validate, write, close. Every problem is raised at once,
  // the focus on the first one's control.
  void Confirmar();
  // Whether the controls differ from what was loaded.
  bool Alterado() const;
  // Escape, "Cancelar" and the window's close: asks first when something
  // changed.
  void reject() override;

  // Sources.
  void AdicionarArquivos();
  void AdicionarDiretorio();
  void RemoverOrigem(int ALinha);
  std::vector<std::string> Origem() const;

  QTabWidget* pgcPrincipal = nullptr;
  QLineEdit* edtNomeTarefa = nullptr;
  TGradeDados* gradeOrigem = nullptr;
  QStandardItemModel* cdsDados = nullptr;
  QPushButton* btnAdd = nullptr;
  QAction* Arquivos1 = nullptr;
  QAction* Diretrios1 = nullptr;
  TQuadroAgendamento* quadro = nullptr;
  QCheckBox* chkVerificarConteudo = nullptr;
  TQuadroEventos* gpbEventosPreBackup = nullptr;
  TQuadroEventos* gpbEventosPosBackup = nullptr;
  TQuadroCopiaExterna* quadroRemoto = nullptr;
  TQuadroExecucao* quadroExecucao = nullptr;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnCancelar = nullptr;

 protected:
  void showEvent(QShowEvent* AEvento) override;

 private:
  QWidget* CriarAbaDados();
  QWidget* CriarAbaEventos(const plataforma::TOpcoesControleServicos& AOpcoesServicos);
  void CarregarOrigem(const std::vector<std::string>& AOrigem);
  void AcrescentarOrigem(const QString& ACaminho);
  TDadosTarefaArquivo Tarefa() const;

  std::string FDiretorio;
  std::string FSecao;
  bool FRemotoNoArquivo = false;
  // The task as loaded, to tell whether anything changed.
  TValoresSecao FCarregado;
};

}  // namespace velmarith
