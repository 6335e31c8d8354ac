// The main window's controls: the command strip (tab "Início" with its
// large buttons) and the task, detail and history grids.
#include "untMain.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Controles.h"
#include "Icones.h"

namespace velmarith {

namespace {

QToolButton* BotaoGrande(QWidget* APai, const QString& ATexto, TIcone AIcone, bool ADica = true) {
  auto* botao = new QToolButton(APai);
  botao->setText(ATexto);
  botao->setIcon(Icone(AIcone));
  botao->setIconSize(QSize(32, 32));
  botao->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  botao->setAutoRaise(true);
  botao->setMinimumWidth(72);
  botao->setToolTip(ADica ? ATexto : QString());
  return botao;
}

QFrame* SeparadorVertical(QWidget* APai) {
  auto* linha = new QFrame(APai);
  linha->setFrameShape(QFrame::VLine);
  linha->setFrameShadow(QFrame::Sunken);
  return linha;
}

// A group of the strip: its buttons above, its caption (if any) below, a
// line on its right.
QWidget* Grupo(QWidget* APai, const QString& ACaption, const QList<QWidget*>& AItens) {
  auto* grupo = new QWidget(APai);
  auto* coluna = new QVBoxLayout(grupo);
  coluna->setContentsMargins(4, 2, 4, 2);
  coluna->setSpacing(0);
  auto* linha = new QHBoxLayout;
  linha->setSpacing(2);
  for (QWidget* item : AItens) linha->addWidget(item);
  coluna->addLayout(linha);
  auto* legenda = new QLabel(ACaption, grupo);
  legenda->setAlignment(Qt::AlignHCenter);
  legenda->setEnabled(false);
  coluna->addWidget(legenda);
  return grupo;
}

QStandardItemModel* Tabela(QObject* APai, const QStringList& ACampos) {
  auto* tabela = new QStandardItemModel(0, static_cast<int>(ACampos.size()), APai);
  tabela->setHorizontalHeaderLabels(ACampos);
  return tabela;
}

}  // namespace

void TfrmMain::CriarFaixa() {
  Menu = new QTabWidget(this);
  Menu->setObjectName(QStringLiteral("Menu"));
  Menu->setDocumentMode(true);
  auto* tabInicio = new QWidget(Menu);
  Menu->addTab(tabInicio, QStringLiteral("Início"));
  Menu->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  btnNovaTarefa = BotaoGrande(tabInicio, QStringLiteral("Nova tarefa"), TIcone::NovaTarefa, false);
  btnNovaTarefa->setPopupMode(QToolButton::InstantPopup);
  auto* menuNova = new QMenu(btnNovaTarefa);
  btnNovaTarefaBancoDados = menuNova->addAction(QStringLiteral("Banco de dados"));
  btnNovaTarefaArquivos = menuNova->addAction(QStringLiteral("Arquivos"));
  for (QAction* item : {btnNovaTarefaBancoDados, btnNovaTarefaArquivos})
    item->setToolTip(item->text());
  menuNova->setToolTipsVisible(true);
  btnNovaTarefa->setMenu(menuNova);
  btnEditar = BotaoGrande(tabInicio, QStringLiteral("Editar tarefa"), TIcone::Editar);
  btnRemover = BotaoGrande(tabInicio, QStringLiteral("Remover tarefa"), TIcone::Remover);
  btnOpcoes = BotaoGrande(tabInicio, QStringLiteral("Opções"), TIcone::Opcoes);
  btnExecutar = BotaoGrande(tabInicio, QStringLiteral("Executar agora"), TIcone::Executar);

  auto* faixa = new QHBoxLayout(tabInicio);
  faixa->setContentsMargins(2, 2, 2, 0);
  faixa->setSpacing(0);
  faixa->addWidget(Grupo(tabInicio, QString(),
                         {btnNovaTarefa, SeparadorVertical(tabInicio), btnEditar,
                          SeparadorVertical(tabInicio), btnRemover}));
  faixa->addWidget(SeparadorVertical(tabInicio));
  faixa->addWidget(Grupo(tabInicio, QStringLiteral("Execução"), {btnExecutar}));
  faixa->addWidget(SeparadorVertical(tabInicio));
  faixa->addWidget(Grupo(tabInicio, QStringLiteral("Opções"), {btnOpcoes}));
  faixa->addWidget(SeparadorVertical(tabInicio));
  faixa->addStretch();
}

namespace {
constexpr int LARGURA_MINIMA_COLUNA = 120;
}  // namespace

// Longer than the rest on purpose: the grids' columns are declared here in
// the order they show, one table per grid.
void TfrmMain::CriarGrades() {
  cdsDados = Tabela(
      this, {QStringLiteral("Tarefa"), QStringLiteral("Id"), QStringLiteral("Última execução"),
             QStringLiteral("Resultado"), QStringLiteral("Próxima execução")});
  cdsDetalhe = Tabela(this, {QStringLiteral("Propriedade"), QStringLiteral("Valor")});
  cdsHistorico = Tabela(
      this, {QStringLiteral("Data/Hora"), QStringLiteral("Destino"), QStringLiteral("Tamanho")});

  auto* gpbTarefasBD = new QGroupBox(QStringLiteral("Tarefas agendadas"), this);
  divisor = new QSplitter(Qt::Horizontal, gpbTarefasBD);
  gradeTarefas = new TGradeDados(divisor);
  gradeTarefas->setModel(cdsDados);
  gradeTarefas->horizontalHeader()->setStretchLastSection(true);
  gradeTarefas->setColumnWidth(0, 160);
  // The run columns are as wide as their dates (or titles) and never wrap
  // them. The Id column, which would wrap every row to three lines and push
  // the next run off a small screen, is hidden: the header's context menu
  // shows it again.
  for (int coluna : {2, 3, 4})
    gradeTarefas->horizontalHeader()->setSectionResizeMode(coluna, QHeaderView::ResizeToContents);
  gradeTarefas->setColumnHidden(1, true);
  gradeTarefas->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gradeTarefas->horizontalHeader(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APonto) {
            QMenu menu(this);
            QAction* id = menu.addAction(QStringLiteral("Mostrar a coluna Id"));
            id->setCheckable(true);
            id->setChecked(!gradeTarefas->isColumnHidden(1));
            if (menu.exec(gradeTarefas->horizontalHeader()->mapToGlobal(APonto)) == id)
              gradeTarefas->setColumnHidden(1, !id->isChecked());
          });

  pgcLog = new QTabWidget(divisor);
  pgcLog->setTabPosition(QTabWidget::South);
  gradeDetalhe = new TGradeDados(pgcLog);
  gradeDetalhe->setModel(cdsDetalhe);
  // The columns fill the grid's width; the paths get what the short texts
  // leave.
  gradeDetalhe->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  gradeDetalhe->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // In a small window a value keeps a readable width; a scroll bar shows the rest.
  gradeDetalhe->horizontalHeader()->setMinimumSectionSize(LARGURA_MINIMA_COLUNA);
  gradeHistorico = new TGradeDados(pgcLog);
  gradeHistorico->setModel(cdsHistorico);
  gradeHistorico->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  gradeHistorico->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  gradeHistorico->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  gradeHistorico->horizontalHeader()->setMinimumSectionSize(LARGURA_MINIMA_COLUNA);
  pgcLog->addTab(gradeDetalhe, QStringLiteral("Detalhe"));
  // The history tab: the grid, and below it the restore of the focused entry.
  auto* paginaHistorico = new QWidget(pgcLog);
  auto* colunaHistorico = new QVBoxLayout(paginaHistorico);
  colunaHistorico->setContentsMargins(0, 0, 0, 0);
  colunaHistorico->addWidget(gradeHistorico, 1);
  btnRestaurarCopia = new QPushButton(QStringLiteral("Restaurar"), paginaHistorico);
  btnRestaurarCopia->setObjectName(QStringLiteral("btnRestaurarCopia"));
  auto* linhaRestaurar = new QHBoxLayout;
  linhaRestaurar->addStretch();
  linhaRestaurar->addWidget(btnRestaurarCopia);
  colunaHistorico->addLayout(linhaRestaurar);
  pgcLog->addTab(paginaHistorico, QStringLiteral("Histórico"));

  divisor->addWidget(gradeTarefas);
  divisor->addWidget(pgcLog);
  divisor->setStretchFactor(1, 1);
  // The list needs less with its Id column hidden; the tabs get the rest.
  divisor->setSizes({520, 700});
  divisor->setChildrenCollapsible(false);
  // A small window takes its width from the task list before the tabs.
  pgcLog->setMinimumWidth(2 * LARGURA_MINIMA_COLUNA + 60);
  auto* caixa = new QVBoxLayout(gpbTarefasBD);
  caixa->addWidget(divisor, 1);
  CriarEstado(caixa);

  actRefresh = new QAction(QStringLiteral("Atualizar"), this);
  actRefresh->setShortcut(Qt::Key_F5);
  actRefresh->setShortcutContext(Qt::WindowShortcut);
  addAction(actRefresh);
  menuHistorico = new QMenu(gradeHistorico);
  menuHistorico->addAction(actRefresh);
  btnLimparHistorico = menuHistorico->addAction(QStringLiteral("Limpar histórico"));
  btnRestaurar = menuHistorico->addAction(QStringLiteral("Restaurar"));
  // The history's own button and a double click on an entry do the same.
  connect(btnRestaurarCopia, &QPushButton::clicked, btnRestaurar, &QAction::trigger);
  connect(gradeHistorico, &QAbstractItemView::doubleClicked, btnRestaurar, &QAction::trigger);
  connect(gradeHistorico->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { AtualizarRestauracao(); });
  gradeHistorico->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gradeHistorico, &QWidget::customContextMenuRequested, this, [this](const QPoint& APonto) {
    menuHistorico->popup(gradeHistorico->viewport()->mapToGlobal(APonto));
  });

  auto* central = new QWidget(this);
  auto* coluna = new QVBoxLayout(central);
  coluna->setContentsMargins(0, 0, 0, 0);
  coluna->addWidget(Menu);
  auto* corpo = new QVBoxLayout;
  corpo->setContentsMargins(6, 4, 6, 6);
  corpo->addWidget(gpbTarefasBD);
  coluna->addLayout(corpo, 1);
  setCentralWidget(central);
}

}  // namespace velmarith
