// The task list answers the keyboard and the mouse as a list does: Enter and
// a double click open the focused task's editor, Delete removes it (after
// asking), and its context menu holds the commands of the focused task.
#include "untMain.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>

#include "Controles.h"

namespace velmarith {

void TfrmMain::CriarMenuTarefa() {
  menuTarefa = new QMenu(gradeTarefas);
  menuTarefa->setObjectName(QStringLiteral("menuTarefa"));
  const auto item = [this](const QString& ATexto, void (TfrmMain::*AMetodo)(),
                           const QString& ATitulo) {
    QAction* acao = menuTarefa->addAction(ATexto);
    connect(acao, &QAction::triggered, this,
            [this, AMetodo, ATitulo] { Comando(AMetodo, ATitulo); });
    return acao;
  };
  item(QStringLiteral("Editar"), &TfrmMain::EditarTarefa, QStringLiteral("Editar tarefa"));
  item(QStringLiteral("Executar agora"), &TfrmMain::ExecutarAgora,
       QStringLiteral("Executar agora"));
  actCancelarExecucao = item(QStringLiteral("Cancelar execução"), &TfrmMain::CancelarExecucaoFocada,
                             QStringLiteral("Cancelar execução"));
  item(QStringLiteral("Excluir"), &TfrmMain::RemoverTarefa, QStringLiteral("Remover tarefa"));
  menuTarefa->addSeparator();
  item(QStringLiteral("Histórico"), &TfrmMain::MostrarHistorico, QStringLiteral("Histórico"));

  gradeTarefas->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gradeTarefas, &QWidget::customContextMenuRequested, this, [this](const QPoint& APonto) {
    // The menu is about the row under the pointer: it gets the focus first.
    const QModelIndex linha = gradeTarefas->indexAt(APonto);
    if (linha.isValid() && linha.row() != LinhaFocada()) FocarLinha(linha.row());
    if (LinhaFocada() < 0) return;
    AtualizarMenuTarefa();
    menuTarefa->popup(gradeTarefas->viewport()->mapToGlobal(APonto));
  });
  connect(gradeTarefas, &QAbstractItemView::doubleClicked, this,
          [this] { Comando(&TfrmMain::EditarTarefa, QStringLiteral("Editar tarefa")); });
  gradeTarefas->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* AObjeto, QEvent* AEvento) {
  if (AObjeto == gradeTarefas && AEvento->type() == QEvent::KeyPress) {
    const auto* tecla = static_cast<QKeyEvent*>(AEvento);
    if (tecla->modifiers() & ~Qt::KeypadModifier) return QMainWindow::eventFilter(AObjeto, AEvento);
    switch (tecla->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Comando(&TfrmMain::EditarTarefa, QStringLiteral("Editar tarefa"));
        return true;
      case Qt::Key_Delete:
        Comando(&TfrmMain::RemoverTarefa, QStringLiteral("Remover tarefa"));
        return true;
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(AObjeto, AEvento);
}

void TfrmMain::MostrarHistorico() {
  pgcLog->setCurrentIndex(1);
  gradeHistorico->setFocus(Qt::OtherFocusReason);
}

}  // namespace velmarith
