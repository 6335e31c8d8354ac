#include "untManListaServico.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Aplicacao.h"
#include "Comum/untServiceManager.h"
#include "Controles.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

struct TLinhaServico {
  QString Nome, NomeServico, Estado;
};

// The label of the current state; a state the system cannot name leaves it
// empty rather than hiding the whole list.
QString EstadoAtual(TServiceInfo& AServico) {
  try {
    return Texto(DescricaoEstado(AServico.State()));
  } catch (const EvmErro&) {
    return {};
  }
}

}  // namespace

void TFiltroColunas::DefinirFiltro(int AColuna, const QString& ATexto) {
  if (FFiltros.size() <= static_cast<std::size_t>(AColuna))
    FFiltros.resize(static_cast<std::size_t>(AColuna) + 1);
  FFiltros[static_cast<std::size_t>(AColuna)] = ATexto;
  invalidateFilter();
}

bool TFiltroColunas::filterAcceptsRow(int ALinha, const QModelIndex& APai) const {
  for (std::size_t coluna = 0; coluna < FFiltros.size(); ++coluna) {
    if (FFiltros[coluna].isEmpty()) continue;
    const QModelIndex celula = sourceModel()->index(ALinha, static_cast<int>(coluna), APai);
    if (!celula.data().toString().contains(FFiltros[coluna], Qt::CaseInsensitive)) return false;
  }
  return true;
}

TfrmManListaServico::TfrmManListaServico(plataforma::TOpcoesControleServicos AOpcoes, QWidget* APai)
    : QDialog(APai, JANELA_DIALOGO), FOpcoes(std::move(AOpcoes)) {
  setObjectName(QStringLiteral("frmManListaServico"));
  setWindowTitle(QStringLiteral("Lista de serviços"));

  cdsDados = new QStandardItemModel(0, 3, this);
  cdsDados->setHorizontalHeaderLabels(
      {QStringLiteral("Nome"), QStringLiteral("Nome do serviço"), QStringLiteral("Estado")});
  filtro = new TFiltroColunas(this);
  filtro->setSourceModel(cdsDados);

  grade = new TGradeDados(this);
  QFont fonte = grade->font();
  fonte.setPointSize(10);
  grade->setFont(fonte);
  grade->setShowGrid(true);
  grade->setModel(filtro);
  grade->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  // The filter row: one box over each column, placed by AlinharFiltros.
  linhaFiltro = new QWidget(this);
  for (int coluna = 0; coluna < 3; ++coluna) {
    auto* caixa = new QLineEdit(linhaFiltro);
    caixa->setPlaceholderText(QStringLiteral("Filtro"));
    caixa->setClearButtonEnabled(true);
    connect(caixa, &QLineEdit::textChanged, this, [this, coluna](const QString& ATexto) {
      filtro->DefinirFiltro(coluna, ATexto);
      btnConfirmar->setEnabled(LinhaEscolhida() >= 0);
    });
    edtFiltros.push_back(caixa);
  }
  linhaFiltro->setFixedHeight(edtFiltros.front()->sizeHint().height());
  connect(grade->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    AlinharFiltros();
    // Wrapped texts need as many lines as the column's new width asks.
    grade->AjustarLinhas();
  });

  auto* botoes = CriarBotoes(this, QStringLiteral("Confirmar"), QStringLiteral("Cancelar"),
                             btnConfirmar, btnCancelar);
  // The filter row touches the grid; the buttons keep their usual gap, which
  // the dialog's spacing of 0 would take from them.
  botoes->setSpacing(6);
  auto* principal = new QVBoxLayout(this);
  principal->setSpacing(0);
  principal->addWidget(linhaFiltro);
  principal->addWidget(grade, 1);
  principal->addSpacing(8);
  principal->addLayout(botoes);
  FixarTamanho(this, QSize(756, 592));

  // The filters stand above the grid: Tab reads them first.
  setTabOrder(edtFiltros[0], edtFiltros[1]);
  setTabOrder(edtFiltros[1], edtFiltros[2]);
  setTabOrder(edtFiltros[2], grade);
  setTabOrder(grade, btnConfirmar);
  setTabOrder(btnConfirmar, btnCancelar);

  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
  connect(grade, &QAbstractItemView::doubleClicked, this, [this] { btnConfirmarClick(); });
  connect(grade->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { btnConfirmar->setEnabled(LinhaEscolhida() >= 0); });
  grade->installEventFilter(this);
  // Rows that come or go change what Enter would take.
  const auto atualizar = [this] { btnConfirmar->setEnabled(LinhaEscolhida() >= 0); };
  connect(filtro, &QAbstractItemModel::rowsInserted, this, atualizar);
  connect(filtro, &QAbstractItemModel::rowsRemoved, this, atualizar);
  connect(filtro, &QAbstractItemModel::modelReset, this, atualizar);
  atualizar();
}

bool TfrmManListaServico::Executar(std::string& ANomeServico) {
  ANomeServico.clear();
  FResult = false;
  CarregarServicos();
  exec();
  if (!FResult) return false;
  ANomeServico = FEscolhido;
  return true;
}

int TfrmManListaServico::LinhaEscolhida() const {
  const QModelIndexList selecionadas = grade->selectionModel()->selectedRows();
  if (!selecionadas.isEmpty()) return selecionadas.front().row();
  return filtro->rowCount() == 1 ? 0 : -1;
}

void TfrmManListaServico::CarregarServicos() {
  std::vector<TLinhaServico> linhas;
  {
    TServiceManager manager(FOpcoes);
    manager.SetActive(true);
    for (int i = 0; i < manager.ServiceCount(); ++i) {
      TServiceInfo& servico = manager.Services(i);
      linhas.push_back(
          {Texto(servico.DisplayName()), Texto(servico.ServiceName()), EstadoAtual(servico)});
    }
  }
  // By display name without regard to case; the key name settles ties.
  std::stable_sort(linhas.begin(), linhas.end(), [](const auto& A, const auto& B) {
    const int ordem = A.Nome.compare(B.Nome, Qt::CaseInsensitive);
    return ordem != 0 ? ordem < 0 : A.NomeServico < B.NomeServico;
  });
  cdsDados->removeRows(0, cdsDados->rowCount());
  for (const TLinhaServico& linha : linhas) {
    QList<QStandardItem*> celulas;
    for (const QString& texto : {linha.Nome, linha.NomeServico, linha.Estado}) {
      auto* celula = new QStandardItem(texto);
      celula->setEditable(false);
      celulas << celula;
    }
    cdsDados->appendRow(celulas);
  }
  grade->AjustarLinhas();
  // No row is chosen for the user: Enter in a filter takes only the one row
  // the filter leaves.
  grade->selectionModel()->clear();
  btnConfirmar->setEnabled(LinhaEscolhida() >= 0);
}

void TfrmManListaServico::btnConfirmarClick() {
  const int linha = LinhaEscolhida();
  if (linha < 0) return;  // several rows shown and none selected: nothing to take
  FEscolhido = Utf8(filtro->index(linha, 1).data().toString());
  FResult = true;
  accept();
}

bool TfrmManListaServico::eventFilter(QObject* AObjeto, QEvent* AEvento) {
  if (AObjeto == grade && AEvento->type() == QEvent::KeyPress) {
    auto* tecla = static_cast<QKeyEvent*>(AEvento);
    const QString texto = tecla->text();
    const bool imprimivel = !texto.isEmpty() && texto.front().isPrint() &&
                            !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (imprimivel) {
      edtFiltros.front()->setFocus(Qt::ShortcutFocusReason);
      edtFiltros.front()->insert(texto);
      return true;
    }
  }
  return QDialog::eventFilter(AObjeto, AEvento);
}

void TfrmManListaServico::resizeEvent(QResizeEvent* AEvento) {
  QDialog::resizeEvent(AEvento);
  AlinharFiltros();
}

void TfrmManListaServico::showEvent(QShowEvent* AEvento) {
  QDialog::showEvent(AEvento);
  QTimer::singleShot(0, this, [this] {  // after the layout settled
    AlinharFiltros();
    grade->AjustarLinhas();
  });
  edtFiltros.front()->setFocus(Qt::OtherFocusReason);
}

// Each filter box stands over its column; the first one also over the row
// indicator.
void TfrmManListaServico::AlinharFiltros() {
  const QHeaderView* cabecalho = grade->horizontalHeader();
  for (int coluna = 0; coluna < static_cast<int>(edtFiltros.size()); ++coluna) {
    const int inicio =
        grade->viewport()->mapTo(this, QPoint(cabecalho->sectionViewportPosition(coluna), 0)).x() -
        linhaFiltro->x();
    const int esquerda = coluna == 0 ? 0 : inicio;
    const int largura = inicio + cabecalho->sectionSize(coluna) - esquerda;
    edtFiltros[static_cast<std::size_t>(coluna)]->setGeometry(esquerda, 0, largura,
                                                              linhaFiltro->height());
  }
}

QVariant TFiltroColunas::headerData(int ASecao, Qt::Orientation AOrientacao, int APapel) const {
  // The row indicator counts the rows shown, not the rows of the list.
  if (AOrientacao == Qt::Vertical && APapel == Qt::DisplayRole) return ASecao + 1;
  return QSortFilterProxyModel::headerData(ASecao, AOrientacao, APapel);
}

}  // namespace velmarith
