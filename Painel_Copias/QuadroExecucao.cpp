/*
 * Edits how a file task runs: as complete, incremental or differential copies, and when a complete
 * copy is forced. The three kinds are exclusive radio buttons, and each toggle reruns
 * AtualizarEstados. Carregar and Execucao convert between TExecucaoArquivo and the controls,
 * passing FNoArquivo through unchanged. DefinirMarcaTempo receives the time-stamp box of the data
 * tab, and AtualizarEstados uses it with the checked kind to enable the choices and the
 * complete-copy group.
 */
#include "QuadroExecucao.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "Controles.h"

namespace velmarith {

namespace {

// A sentence under a choice, indented to the choice's text.
QLabel* Explicacao(const QString& ATexto, QWidget* APai) {
  auto* rotulo = new QLabel(ATexto, APai);
  rotulo->setWordWrap(true);
  // The left margin of 24 aligns the text with the radio's label; 6 below spaces it from the next
  // choice.
  rotulo->setContentsMargins(24, 0, 0, 6);
  return rotulo;
}

const QString DICA_COMPLETA_A_CADA =
    QStringLiteral("execuções (0: só quando a cadeia ainda não tiver uma completa)");

}  // namespace

TQuadroExecucao::TQuadroExecucao(QWidget* APai) : QWidget(APai) {
  auto* gpbTipo = new QGroupBox(QStringLiteral("Tipo de execução"), this);
  auto* tipo = new QVBoxLayout(gpbTipo);
  // Exclusive by default, so checking one kind unchecks the others.
  auto* grupo = new QButtonGroup(this);
  const auto escolha = [&](QRadioButton*& ABotao, const QString& ANome, const QString& ATexto) {
    ABotao = new QRadioButton(ANome, gpbTipo);
    grupo->addButton(ABotao);
    tipo->addWidget(ABotao);
    tipo->addWidget(Explicacao(ATexto, gpbTipo));
    // Fires for the button being unchecked as well as the one being checked.
    connect(ABotao, &QRadioButton::toggled, this, [this] { AtualizarEstados(); });
  };
  escolha(rdbCompleta, QStringLiteral("Completa"),
          QStringLiteral("Copia todos os arquivos a cada execução; a restauração usa só a cópia "
                         "escolhida."));
  escolha(rdbIncremental, QStringLiteral("Incremental"),
          QStringLiteral("Copia só o que mudou desde a execução anterior; a restauração usa a "
                         "última completa e todas as incrementais até o ponto escolhido."));
  escolha(rdbDiferencial, QStringLiteral("Diferencial"),
          QStringLiteral("Copia o que mudou desde a última completa; a restauração usa a última "
                         "completa e a diferencial do ponto escolhido."));
  lblMarcaTempo = new QLabel(
      QStringLiteral("Incremental e Diferencial exigem \"Criar backups separados utilizando "
                     "marcas de tempo\" (aba Dados): cada execução é uma cópia própria da "
                     "cadeia."),
      gpbTipo);
  lblMarcaTempo->setWordWrap(true);
  tipo->addWidget(lblMarcaTempo);

  gpbCompleta = new QGroupBox(QStringLiteral("Cópia completa"), this);
  auto* completa = new QGridLayout(gpbCompleta);
  edtCompletaACada = new QSpinBox(gpbCompleta);
  // The hint beside the box says what 0 means.
  edtCompletaACada->setRange(0, COMPLETA_A_CADA_MAXIMO);
  edtCompletaACada->setMinimumWidth(70);
  auto* rotuloACada = new QLabel(QStringLiteral("Completa a cada"), gpbCompleta);
  rotuloACada->setBuddy(edtCompletaACada);
  auto* aCada = new QHBoxLayout;
  aCada->addWidget(edtCompletaACada);
  lblCompletaACada = new QLabel(DICA_COMPLETA_A_CADA, gpbCompleta);
  lblCompletaACada->setWordWrap(true);
  aCada->addWidget(lblCompletaACada, 1);
  completa->addWidget(rotuloACada, 0, 0);
  completa->addLayout(aCada, 0, 1);
  auto* gpbDias = new QGroupBox(QStringLiteral("Completa nos dias"), gpbCompleta);
  edtCompletaDias = CriarDiasSemana(gpbDias);
  completa->addWidget(gpbDias, 1, 0, 1, 2);
  completa->addWidget(
      Explicacao(QStringLiteral("A primeira execução, e a seguinte a uma cadeia sem completa, é "
                                "sempre completa. A contagem inclui a completa. A rotação "
                                "nunca apaga uma cópia de que uma cópia mantida precisa."),
                 gpbCompleta),
      2, 0, 1, 2);

  auto* coluna = new QVBoxLayout(this);
  coluna->addWidget(gpbTipo);
  coluna->addWidget(gpbCompleta);
  coluna->addStretch();
  // Checking this fires its toggle, so AtualizarEstados runs and disables the complete-copy group.
  rdbCompleta->setChecked(true);
}

void TQuadroExecucao::Carregar(const TExecucaoArquivo& E) {
  rdbCompleta->setChecked(E.Tipo == TTipoExecucao::Completa);
  rdbIncremental->setChecked(E.Tipo == TTipoExecucao::Incremental);
  rdbDiferencial->setChecked(E.Tipo == TTipoExecucao::Diferencial);
  edtCompletaACada->setValue(E.CompletaACada);
  // A hand-edited count the box cannot hold is not replaced without a word.
  const bool cabe = edtCompletaACada->value() == E.CompletaACada;
  lblCompletaACada->setText(cabe ? DICA_COMPLETA_A_CADA
                                 : QStringLiteral("execuções. O arquivo traz %1, fora de 0 a %2: "
                                                  "ao confirmar, será gravado o valor mostrado")
                                       .arg(E.CompletaACada)
                                       .arg(COMPLETA_A_CADA_MAXIMO));
  lblCompletaACada->setStyleSheet(cabe ? QString() : QStringLiteral("color: #b00000;"));
  for (std::size_t i = 0; i < E.CompletaDias.size(); ++i)
    edtCompletaDias[i]->setChecked(E.CompletaDias[i]);
  // Not shown anywhere; Execucao hands it back as it was read.
  FNoArquivo = E.NoArquivo;
  AtualizarEstados();
}

TExecucaoArquivo TQuadroExecucao::Execucao() const {
  TExecucaoArquivo e;
  // Completa is the fallback when neither of the other two is checked.
  e.Tipo = rdbIncremental->isChecked()   ? TTipoExecucao::Incremental
           : rdbDiferencial->isChecked() ? TTipoExecucao::Diferencial
                                         : TTipoExecucao::Completa;
  e.CompletaACada = edtCompletaACada->value();
  for (std::size_t i = 0; i < e.CompletaDias.size(); ++i)
    e.CompletaDias[i] = edtCompletaDias[i]->isChecked();
  e.NoArquivo = FNoArquivo;
  return e;
}

void TQuadroExecucao::DefinirMarcaTempo(bool AUtilizar) {
  FMarcaTempo = AUtilizar;
  AtualizarEstados();
}

// Returns the checked kind's button, or Completa when neither of the others is checked.
QWidget* TQuadroExecucao::ControleTipo() const {
  if (rdbIncremental->isChecked()) return rdbIncremental;
  if (rdbDiferencial->isChecked()) return rdbDiferencial;
  return rdbCompleta;
}

// A kind chosen before the time stamps were unchecked stays chosen (and the
// check of the task says why it cannot be kept); only Completa can be picked.
void TQuadroExecucao::AtualizarEstados() {
  // For example, with time stamps off and Incremental checked, Incremental stays enabled and
  // Diferencial is disabled. Once Completa is picked, Incremental disables too.
  rdbIncremental->setEnabled(FMarcaTempo || rdbIncremental->isChecked());
  rdbDiferencial->setEnabled(FMarcaTempo || rdbDiferencial->isChecked());
  // The note that these kinds need time stamps is greyed while time stamps are on.
  lblMarcaTempo->setEnabled(!FMarcaTempo);
  // The complete-copy settings apply only to Incremental and Diferencial.
  gpbCompleta->setEnabled(!rdbCompleta->isChecked());
}

}  // namespace velmarith
