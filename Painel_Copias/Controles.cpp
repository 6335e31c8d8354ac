#include "Controles.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace velmarith {

namespace {

// Whole rows are selected; the cell that has the focus gets no frame.
class TDelegadoLinha : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* APintor, const QStyleOptionViewItem& AOpcao,
             const QModelIndex& AIndice) const override {
    QStyleOptionViewItem opcao(AOpcao);
    opcao.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(APintor, opcao, AIndice);
  }
};

}  // namespace

std::array<QCheckBox*, 7> CriarDiasSemana(QGroupBox* AGrupo) {
  static const char* const DIAS[] = {"Domingo",      "Segunda-Feira", "Terça-Feira", "Quarta-Feira",
                                     "Quinta-Feira", "Sexta-Feira",   "Sábado"};
  auto* dias = new QHBoxLayout(AGrupo);
  dias->setContentsMargins(6, 4, 6, 4);
  dias->setSpacing(0);
  std::array<QCheckBox*, 7> caixas{};
  for (std::size_t i = 0; i < caixas.size(); ++i) {
    caixas[i] = new QCheckBox(QString::fromUtf8(DIAS[i]), AGrupo);
    dias->addWidget(caixas[i]);
  }
  return caixas;
}

QHBoxLayout* CriarBotoes(QDialog* ADialogo, const QString& AConfirmar, const QString& ACancelar,
                         QPushButton*& ABtnConfirmar, QPushButton*& ABtnCancelar) {
  ABtnConfirmar = new QPushButton(AConfirmar, ADialogo);
  ABtnConfirmar->setDefault(true);
  ABtnCancelar = new QPushButton(ACancelar, ADialogo);
  ABtnCancelar->setAutoDefault(false);
  QObject::connect(ABtnCancelar, &QPushButton::clicked, ADialogo, &QDialog::reject);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(ABtnConfirmar);
  botoes->addWidget(ABtnCancelar);
  return botoes;
}

void FixarTamanho(QDialog* ADialogo, QSize ATamanho) {
  QLayout* layout = ADialogo->layout();
  if (layout) {
    // A text set while the dialog is hidden leaves the layout's measures
    // as they were: measure again.
    layout->invalidate();
    layout->activate();
  }
  QSize tamanho = ATamanho.expandedTo(ADialogo->minimumSizeHint());
  if (layout && layout->hasHeightForWidth())
    tamanho.setHeight(std::max(tamanho.height(), layout->totalHeightForWidth(tamanho.width())));
  ADialogo->setFixedSize(tamanho);
}

QValidator::State TValidadorMaiusculas::validate(QString& ATexto, int&) const {
  ATexto = ATexto.toUpper();
  return Acceptable;
}

void UsarMaiusculas(QLineEdit* ACaixa) { ACaixa->setValidator(new TValidadorMaiusculas(ACaixa)); }

void CentralizarNaTela(QWidget* AJanela) {
  const QWidget* pai = AJanela->parentWidget();
  const QScreen* tela = pai != nullptr ? pai->screen() : QGuiApplication::primaryScreen();
  if (tela == nullptr) return;
  // A window that was moved is not placed over its parent again when shown.
  AJanela->move(tela->availableGeometry().center() - AJanela->rect().center());
}

TGradeDados::TGradeDados(QWidget* APai) : QTableView(APai) {
  setSelectionBehavior(SelectRows);
  setSelectionMode(SingleSelection);
  setEditTriggers(NoEditTriggers);
  // Tab leaves the grid for the next control; the arrows move between rows.
  setTabKeyNavigation(false);
  setWordWrap(true);
  setAlternatingRowColors(false);
  setItemDelegate(new TDelegadoLinha(this));
  verticalHeader()->setVisible(true);  // the row indicator
  verticalHeader()->setDefaultSectionSize(22);
  verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A text that wraps needs as many lines as its column's width of now asks:
  // the rows are fitted again after the columns settle (a column sized by
  // its contents, a stretched one when the window grows), once per burst.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (FAjustePendente) return;
    FAjustePendente = true;
    QTimer::singleShot(0, this, [this] {
      FAjustePendente = false;
      resizeRowsToContents();
    });
  });
}

void TGradeDados::AjustarLinhas() { resizeRowsToContents(); }

QSize TGradeDados::sizeHint() const {
  QSize tamanho = QTableView::sizeHint();
  if (FAlturaPreferida > 0) tamanho.setHeight(FAlturaPreferida);
  return tamanho;
}

void TGradeDados::paintEvent(QPaintEvent* AEvento) {
  QTableView::paintEvent(AEvento);
  if (model() && model()->rowCount() > 0) return;
  QPainter pintor(viewport());
  pintor.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  pintor.drawText(viewport()->rect().adjusted(0, 12, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                  QStringLiteral("<Sem dados para exibir>"));
}

}  // namespace velmarith
