/*
 * Edits a task's schedule, local destination, keep count, retention by age, zip and notice
 * options. The constructor builds the fields. Carregar pushes a TAgendamento into them through the
 * Definir methods, and Agendamento reads them back into a fresh TAgendamento. Toggles of
 * "Compactar" and of the time-stamp box, and changes in the retention frame, drive the handlers
 * that set which fields are enabled. Those handlers run only on a real change, so after loading a
 * task the caller must call AtualizarEstados to bring the enabled states in line with the loaded
 * values.
 */
#include "QuadroAgendamento.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>
#include <climits>

#include "Aplicacao.h"
#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "Controles.h"
#include "Dialogos.h"
#include "QuadroRetencao.h"

namespace velmarith {

namespace {

// Shown whenever the stored keep count reads as a number or is blank; DefinirManter swaps it for a
// red warning otherwise.
const QString DICA_MANTER =
    QStringLiteral("Informar \"0\" para não limitar o número de backups a serem mantidos");

// A sunken horizontal rule. It is placed across all three grid columns to split the field groups
// at rows 6 and 10.
QFrame* Separador(QWidget* APai) {
  auto* linha = new QFrame(APai);
  linha->setFrameShape(QFrame::HLine);
  linha->setFrameShadow(QFrame::Sunken);
  return linha;
}

}  // namespace

// Longer than the rest on purpose: the frame's widgets are created in
// reading order, which is also the Tab order; split, that order would be
// spread over several functions.
TQuadroAgendamento::TQuadroAgendamento(QWidget* APai) : QWidget(APai) {
  // Column 0 holds the labels and columns 1 and 2 hold the fields. Zero margins keep the frame
  // flush with whatever holds it.
  auto* grade = new QGridLayout(this);
  grade->setContentsMargins(0, 0, 0, 0);

  gpbDiasSemana = new QGroupBox(QStringLiteral("Dias da semana"), this);
  edtDiasSemana = CriarDiasSemana(gpbDiasSemana);
  grade->addWidget(gpbDiasSemana, 0, 0, 1, 3);

  edtHorario = new QTimeEdit(this);
  edtHorario->setDisplayFormat(QStringLiteral("HH:mm"));
  auto* rotuloHorario = new QLabel(QStringLiteral("Horário"), this);
  rotuloHorario->setBuddy(edtHorario);
  grade->addWidget(rotuloHorario, 1, 0);
  grade->addWidget(edtHorario, 1, 1, Qt::AlignLeft);

  edtDestino = new QLineEdit(this);
  btnDestino = new QToolButton(this);
  btnDestino->setText(QStringLiteral("..."));
  btnDestino->setToolTip(QStringLiteral("Selecione o diretório"));
  auto* destino = new QHBoxLayout;
  destino->setSpacing(2);
  destino->addWidget(edtDestino);
  destino->addWidget(btnDestino);
  auto* rotuloDestino = new QLabel(QStringLiteral("Destino"), this);
  rotuloDestino->setBuddy(edtDestino);
  grade->addWidget(rotuloDestino, 2, 0);
  grade->addLayout(destino, 2, 1, 1, 2);

  chkUtilizarMarcaTempo =
      new QCheckBox(QStringLiteral("Criar backups separados utilizando marcas de tempo"), this);
  grade->addWidget(chkUtilizarMarcaTempo, 3, 1, 1, 2);

  edtManter = new QSpinBox(this);
  // The whole int range, so the box does not clamp any number LerManter returns and shows it as it
  // is.
  edtManter->setRange(INT_MIN, INT_MAX);
  edtManter->setMinimumWidth(90);
  auto* rotuloManter = new QLabel(QStringLiteral("Manter"), this);
  rotuloManter->setBuddy(edtManter);
  lblManter = new QLabel(DICA_MANTER, this);
  auto* manter = new QHBoxLayout;
  manter->addWidget(edtManter);
  manter->addWidget(lblManter, 1);
  grade->addWidget(rotuloManter, 4, 0);
  grade->addLayout(manter, 4, 1, 1, 2);
  // Sits under the keep count; its RetencaoAlterada signal reruns AtualizarEstados, which disables
  // "Manter" while a retention by age is active.
  quadroRetencao = new TQuadroRetencao(this);
  grade->addWidget(quadroRetencao, 5, 1, 1, 2);

  grade->addWidget(Separador(this), 6, 0, 1, 3);

  chkCompactar = new QCheckBox(QStringLiteral("Compactar"), this);
  grade->addWidget(chkCompactar, 7, 1, 1, 2);
  edtSenhaZip = new QLineEdit(this);
  edtSenhaZip->setEchoMode(QLineEdit::Password);
  // Starts disabled; only chkCompactarPropertiesChange enables it, and that handler runs on a
  // toggle of "Compactar".
  edtSenhaZip->setEnabled(false);
  auto* rotuloSenha = new QLabel(QStringLiteral("Senha"), this);
  rotuloSenha->setBuddy(edtSenhaZip);
  grade->addWidget(rotuloSenha, 8, 0);
  grade->addWidget(edtSenhaZip, 8, 1, 1, 2);

  // In the order of TCriptografiaZip.
  cmbCriptografiaZip = new QComboBox(this);
  // Index 0 is Tradicional and 1 is AES-256. DefinirCriptografiaZip and Agendamento map by these
  // indices, so adding or reordering items means changing both.
  cmbCriptografiaZip->addItem(QStringLiteral("Tradicional (ZIP 2.0)"));
  cmbCriptografiaZip->addItem(QStringLiteral("AES-256"));
  cmbCriptografiaZip->setEnabled(false);
  auto* rotuloCripto = new QLabel(QStringLiteral("Criptografia"), this);
  rotuloCripto->setBuddy(cmbCriptografiaZip);
  auto* notaCripto = new QLabel(
      QStringLiteral("AES-256 é forte, mas o unzip (Info-ZIP) não abre; use o 7-Zip"), this);
  auto* cripto = new QHBoxLayout;
  cripto->addWidget(cmbCriptografiaZip);
  cripto->addWidget(notaCripto, 1);
  grade->addWidget(rotuloCripto, 9, 0);
  grade->addLayout(cripto, 9, 1, 1, 2);

  grade->addWidget(Separador(this), 10, 0, 1, 3);
  chkEmailSucesso =
      new QCheckBox(QStringLiteral("Enviar e-mail também quando o backup for bem sucedido"), this);
  grade->addWidget(chkEmailSucesso, 11, 1, 1, 2);
  chkRecuperarPerdidas = new QCheckBox(QStringLiteral("Recuperar execução perdida"), this);
  grade->addWidget(chkRecuperarPerdidas, 12, 1, 1, 2);
  auto* notaRecuperar = new QLabel(
      QStringLiteral("Se o computador ou o serviço estiver desligado no horário, a tarefa é "
                     "executada uma vez quando o serviço iniciar."),
      this);
  notaRecuperar->setWordWrap(true);
  grade->addWidget(notaRecuperar, 13, 1, 1, 2);
  // Column 2 takes the spare width, which keeps the left-aligned time field in column 1 narrow.
  grade->setColumnStretch(2, 1);

  // Checked before the connections below exist, so no handler runs here. "Manter" keeps its value
  // and stays enabled until AtualizarEstados runs.
  chkUtilizarMarcaTempo->setChecked(true);
  connect(btnDestino, &QToolButton::clicked, this,
          [this] { ExecutarComando(this, [this] { edtDestinoPropertiesButtonClick(); }); });
  connect(chkCompactar, &QCheckBox::toggled, this, [this] { chkCompactarPropertiesChange(); });
  connect(chkUtilizarMarcaTempo, &QCheckBox::toggled, this,
          [this] { chkUtilizarMarcaTempoPropertiesEditValueChanged(); });
  connect(quadroRetencao, &TQuadroRetencao::RetencaoAlterada, this, [this] { AtualizarEstados(); });
}

// Calls no AtualizarEstados itself. For example, if the box was already checked and the task also
// has it checked, no toggle fires and the enabled states stay as they were.
void TQuadroAgendamento::Carregar(const TAgendamento& A) {
  DefinirDias(A.Dias);
  DefinirHorario(A.Horario);
  DefinirDestino(A.Destino);
  DefinirManter(A.Manter);
  DefinirCompactar(A.Compactar);
  DefinirMarcaTempo(A.UtilizarMarcaTempo);
  DefinirSenhaZip(A.SenhaZip);
  DefinirCriptografiaZip(A.CriptografiaZip);
  chkEmailSucesso->setChecked(A.EmailSucesso);
  chkRecuperarPerdidas->setChecked(A.RecuperarPerdidas);
  quadroRetencao->Carregar(A.Retencao);
  // Kept only to be handed back unchanged by Agendamento; no field shows it.
  FRetencaoNoArquivo = A.RetencaoNoArquivo;
}

void TQuadroAgendamento::DefinirDias(const TDiasSemana& ADias) {
  // Bounded by the size of ADias; each entry sets the box at the same index.
  for (std::size_t i = 0; i < ADias.size(); ++i) edtDiasSemana[i]->setChecked(ADias[i]);
}

void TQuadroAgendamento::DefinirHorario(const std::string& AHorario) {
  // Read as the command line reads it (Comum/Tarefas/ValidacaoTarefa).
  const std::optional<std::string> horario = LerHorario(AHorario);
  edtHorario->setTime(horario ? QTime::fromString(Texto(*horario), QStringLiteral("HH:mm"))
                              : QTime(0, 0));
}

void TQuadroAgendamento::DefinirDestino(const std::string& ADestino) {
  edtDestino->setText(Texto(ADestino));
}

// The box shows LerManter's number, or 0 when it gives none. For example, a stored " abc " shows 0
// and the warning names "abc". A blank value shows 0 with the normal hint.
void TQuadroAgendamento::DefinirManter(const std::string& AManter) {
  const std::optional<int> valor = LerManter(AManter);
  const bool numero = valor.has_value();
  const QString texto = Texto(AManter).trimmed();
  edtManter->setValue(valor.value_or(0));
  // A hand-edited value that is no number is not replaced without a word.
  if (numero || texto.isEmpty()) {
    // The empty style sheet undoes the red of an earlier load of a bad value.
    lblManter->setText(DICA_MANTER);
    lblManter->setStyleSheet(QString());
  } else {
    lblManter->setText(QStringLiteral("O arquivo traz \"%1\", que não é um número: ao confirmar, "
                                      "será gravado o número ao lado")
                           .arg(texto));
    lblManter->setStyleSheet(QStringLiteral("color: #b00000;"));
  }
}

void TQuadroAgendamento::DefinirCompactar(bool ACompactar) { chkCompactar->setChecked(ACompactar); }

void TQuadroAgendamento::DefinirSenhaZip(const std::string& ASenha) {
  edtSenhaZip->setText(Texto(ASenha));
}

void TQuadroAgendamento::DefinirCriptografiaZip(TCriptografiaZip ACriptografia) {
  // Any value other than Aes256 selects the first item.
  cmbCriptografiaZip->setCurrentIndex(ACriptografia == TCriptografiaZip::Aes256 ? 1 : 0);
}

void TQuadroAgendamento::DefinirMarcaTempo(bool AUtilizar) {
  chkUtilizarMarcaTempo->setChecked(AUtilizar);
}

// "Manter" needs time stamps on and no retention by age. The retention frame needs only the time
// stamps.
void TQuadroAgendamento::AtualizarEstados() {
  const bool marcaTempo = chkUtilizarMarcaTempo->isChecked();
  edtManter->setEnabled(marcaTempo && !quadroRetencao->Retencao().Ativa());
  quadroRetencao->setEnabled(marcaTempo);
}

TAgendamento TQuadroAgendamento::Agendamento() const {
  TAgendamento a;
  for (std::size_t i = 0; i < edtDiasSemana.size(); ++i) a.Dias[i] = edtDiasSemana[i]->isChecked();
  // A stored time LerHorario could not read is written back as "00:00".
  a.Horario = Utf8(edtHorario->time().toString(QStringLiteral("HH:mm")));
  a.Destino = Utf8(edtDestino->text());
  // cleanText gives the bare number as text, the form TAgendamento keeps for the keep count. An
  // unreadable stored value is thus replaced by the shown number, as the warning says.
  a.Manter = Utf8(edtManter->cleanText());
  a.Compactar = chkCompactar->isChecked();
  a.SenhaZip = Utf8(edtSenhaZip->text());
  a.UtilizarMarcaTempo = chkUtilizarMarcaTempo->isChecked();
  // The reverse of the index mapping in DefinirCriptografiaZip.
  a.CriptografiaZip = cmbCriptografiaZip->currentIndex() == 1 ? TCriptografiaZip::Aes256
                                                              : TCriptografiaZip::Tradicional;
  a.EmailSucesso = chkEmailSucesso->isChecked();
  a.RecuperarPerdidas = chkRecuperarPerdidas->isChecked();
  a.Retencao = quadroRetencao->Retencao();
  a.RetencaoNoArquivo = FRetencaoNoArquivo;
  return a;
}

void TQuadroAgendamento::edtDestinoPropertiesButtonClick() {
  const QString diretorio = EscolherDiretorio(this);
  // An empty result leaves the typed destination untouched.
  if (!diretorio.isEmpty()) edtDestino->setText(diretorio);
}

void TQuadroAgendamento::chkCompactarPropertiesChange() {
  // Runs on every toggle, on or off, so the password is emptied both ways. That is why Carregar
  // sets the password after the box.
  edtSenhaZip->clear();
  edtSenhaZip->setEnabled(chkCompactar->isChecked());
  cmbCriptografiaZip->setEnabled(chkCompactar->isChecked());
}

// States are updated first, then the value is set. For example, unchecking with "Manter" at 10
// leaves it at 1 and disabled; checking again keeps the 1.
void TQuadroAgendamento::chkUtilizarMarcaTempoPropertiesEditValueChanged() {
  AtualizarEstados();
  if (!chkUtilizarMarcaTempo->isChecked()) edtManter->setValue(1);
}

}  // namespace velmarith
