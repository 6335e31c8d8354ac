/*
 * Builds the retention-by-age frame: four spin boxes in one row for days, weeks, months and years,
 * with a note below them. Any box change emits RetencaoAlterada. Carregar fills the boxes, then
 * reads them back through Retencao to see whether any stored value was clamped; if one was, the
 * note turns into a red warning.
 */
#include "QuadroRetencao.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include "Comum/Tarefas/ValidacaoTarefa.h"

namespace velmarith {

namespace {
const QString DICA_RETENCAO = QStringLiteral(
    "A última cópia de cada período fica; com algum valor acima de 0, substitui \"Manter\".");
}  // namespace

TQuadroRetencao::TQuadroRetencao(QWidget* APai) : QWidget(APai) {
  auto* coluna = new QGridLayout(this);
  coluna->setContentsMargins(0, 0, 0, 0);
  auto* linha = new QHBoxLayout;
  auto* rotulo = new QLabel(QStringLiteral("Manter as últimas de:"), this);
  linha->addWidget(rotulo);
  const auto caixa = [&](QSpinBox*& ACaixa, const QString& AUnidade) {
    ACaixa = new QSpinBox(this);
    ACaixa->setRange(0, RETENCAO_MAXIMA);
    ACaixa->setMinimumWidth(60);
    auto* unidade = new QLabel(AUnidade, this);
    unidade->setBuddy(ACaixa);
    linha->addSpacing(6);
    linha->addWidget(ACaixa);
    linha->addWidget(unidade);
    // Every change emits the signal, including each of the four setValue calls in Carregar. The
    // flag it carries comes from all four boxes as they stand at that moment.
    connect(ACaixa, &QSpinBox::valueChanged, this,
            [this] { emit RetencaoAlterada(Retencao().Ativa()); });
  };
  caixa(edtReterDiarias, QStringLiteral("dias"));
  // The row's label leads to the first box, the days.
  rotulo->setBuddy(edtReterDiarias);
  caixa(edtReterSemanais, QStringLiteral("semanas"));
  caixa(edtReterMensais, QStringLiteral("meses"));
  caixa(edtReterAnuais, QStringLiteral("anos"));
  linha->addStretch();
  coluna->addLayout(linha, 0, 0);
  lblRetencao = new QLabel(DICA_RETENCAO, this);
  lblRetencao->setWordWrap(true);
  coluna->addWidget(lblRetencao, 1, 0);
}

void TQuadroRetencao::Carregar(const TRetencaoIdade& R) {
  edtReterDiarias->setValue(R.Diarias);
  edtReterSemanais->setValue(R.Semanais);
  edtReterMensais->setValue(R.Mensais);
  edtReterAnuais->setValue(R.Anuais);
  // A hand-edited count the boxes cannot hold is not replaced without a word.
  if (Retencao() == R) {
    lblRetencao->setText(DICA_RETENCAO);
    lblRetencao->setStyleSheet(QString());
  } else {
    lblRetencao->setText(QStringLiteral("O arquivo traz um valor fora de 0 a %1: ao confirmar, "
                                        "será gravado o valor mostrado")
                             .arg(RETENCAO_MAXIMA));
    lblRetencao->setStyleSheet(QStringLiteral("color: #b00000;"));
  }
}

// The braces fill TRetencaoIdade's members in declaration order, which must be days, weeks, months
// and years, as Carregar reads them.
TRetencaoIdade TQuadroRetencao::Retencao() const {
  return {edtReterDiarias->value(), edtReterSemanais->value(), edtReterMensais->value(),
          edtReterAnuais->value()};
}

}  // namespace velmarith
