/*
 * Restores one backup into a database or a folder. The constructor reads the task from the tasks
 * INI to learn its kind, server and zip password, and then builds the form. Restaurar checks the
 * target on the GUI thread, then starts FTrabalho. The worker posts Progredir and Concluir back
 * through queued calls, and Concluir joins it. EmAndamento (FTrabalho joinable) is the shared
 * "running" flag; the destructor and reject use FCancelar to stop a running worker.
 */
#include "DialogoRestauracao.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "Comum/IniFile.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "DadosPainel.h"
#include "Restauracao/PontosRestauracao.h"
#include "Restauracao/RestauracaoPasta.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& ATexto) { return QString::fromStdString(ATexto); }

// In the user's home, not beside the copies: the backup folder holds
// backups only, and its rotation counts what lies there.
std::string DestinoPadraoPasta(const std::string& ACopia) {
  // Example: copy "/copias/Docs_1.zip" gives "<home>/Docs_1_restaurado". For a folder copy, the
  // stem is the folder name.
  return (fs::path(QDir::homePath().toStdString()) /
          (fs::path(ACopia).stem().string() + "_restaurado"))
      .string();
}

// "16/12/2026 18:00:05" from the stamp 20261216_180005.
QString DataDoPonto(const std::string& AMarca) {
  // Reads fixed offsets: year 0-3, month 4-5, day 6-7, hour 9-10, minute 11-12, second 13-14. It
  // expects the full stamp, because a string shorter than 13 characters makes substr throw.
  return QStringLiteral("%1/%2/%3 %4:%5:%6")
      .arg(Q(AMarca.substr(6, 2)), Q(AMarca.substr(4, 2)), Q(AMarca.substr(0, 4)),
           Q(AMarca.substr(9, 2)), Q(AMarca.substr(11, 2)), Q(AMarca.substr(13, 2)));
}

bool Confirmar(QWidget* APai, const QString& ATexto) {
  // No is the default button, so pressing Enter does not restore over an existing target.
  return QMessageBox::question(APai, QStringLiteral("Aviso"), ATexto,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

TfrmRestaurar::TfrmRestaurar(const std::string& ADiretorio, const std::string& ASecao,
                             const std::string& ACopia, QWidget* APai)
    : QDialog(APai), FCopia(ACopia) {
  setObjectName(QStringLiteral("frmRestaurar"));
  setWindowTitle(QStringLiteral("Restaurar cópia"));
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  // Any type other than TIPO_ARQUIVO, including a missing one, is treated as a database task.
  FBanco = TLeitorTarefa(ini, ASecao).Texto(CHAVE_TIPO) != TIPO_ARQUIVO;
  std::string destinoPadrao;
  if (FBanco) {
    TDadosTarefaBanco tarefa = LerTarefaBanco(ini, ASecao);
    FServidor.Servidor = tarefa.Servidor;
    // An empty port means 3306, the same default the task editor uses.
    FServidor.Porta = tarefa.Porta.empty() ? 3306 : std::atoi(tarefa.Porta.c_str());
    FServidor.Usuario = tarefa.Usuario;
    FServidor.Senha = tarefa.Senha;
    FSenhaZip = tarefa.Agendamento.SenhaZip;
    destinoPadrao =
        NomeBancoRestaurado(tarefa.Banco.empty() ? fs::path(ACopia).stem().string() : tarefa.Banco);
  } else {
    FSenhaZip = LerTarefaArquivo(ini, ASecao).Agendamento.SenhaZip;
    destinoPadrao = DestinoPadraoPasta(ACopia);
  }
  FDestinoPadrao = destinoPadrao;

  lblCopia = new QLabel(Q(ACopia), this);
  lblCopia->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblDestino = new QLabel(
      FBanco ? QStringLiteral("Banco de dados de destino:") : QStringLiteral("Pasta de destino:"),
      this);
  edtDestino = new QLineEdit(Q(destinoPadrao), this);
  edtDestino->setMinimumWidth(420);
  // A long path shows its beginning; the whole of it is in the tooltip.
  edtDestino->setCursorPosition(0);
  // The textChanged connection below keeps the tooltip equal to the text as it is edited.
  edtDestino->setToolTip(edtDestino->text());
  connect(edtDestino, &QLineEdit::textChanged, edtDestino, &QWidget::setToolTip);
  btnProcurar = new QToolButton(this);
  btnProcurar->setText(QStringLiteral("..."));
  // Only a folder target can be browsed; a database name is typed.
  btnProcurar->setVisible(!FBanco);
  barProgresso = new QProgressBar(this);
  // Progress runs in thousandths, so the bar moves smoothly on large copies.
  barProgresso->setRange(0, 1000);
  barProgresso->setValue(0);
  barProgresso->setTextVisible(true);
  lblProgresso = new QLabel(this);
  lblRelatorio = new QLabel(this);
  lblRelatorio->setWordWrap(true);
  lblRelatorio->setTextInteractionFlags(Qt::TextSelectableByMouse);
  btnRestaurar = new QPushButton(QStringLiteral("Restaurar"), this);
  btnRestaurar->setDefault(true);
  btnCancelar = new QPushButton(QStringLiteral("Fechar"), this);

  auto* linhaDestino = new QHBoxLayout;
  linhaDestino->addWidget(edtDestino, 1);
  linhaDestino->addWidget(btnProcurar);
  auto* formulario = new QFormLayout;
  if (!FBanco) {
    cmbPonto = new QComboBox(this);
    formulario->addRow(QStringLiteral("Ponto no tempo:"), cmbPonto);
    // Fills the combo and selects the entry's own copy. This must run after lblCopia and
    // edtDestino exist, because later selections update them.
    ListarPontos(LerTarefaArquivo(ini, ASecao).NomeTarefa);
  }
  formulario->addRow(QStringLiteral("Cópia:"), lblCopia);
  if (FBanco) {
    // Which server the database goes to: the task's own.
    lblServidor = new QLabel(QStringLiteral("%1@%2:%3")
                                 .arg(Q(FServidor.Usuario), Q(FServidor.Servidor))
                                 .arg(FServidor.Porta),
                             this);
    lblServidor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    formulario->addRow(QStringLiteral("Servidor:"), lblServidor);
  }
  formulario->addRow(lblDestino, linhaDestino);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnRestaurar);
  botoes->addWidget(btnCancelar);
  auto* coluna = new QVBoxLayout(this);
  coluna->addLayout(formulario);
  coluna->addWidget(barProgresso);
  coluna->addWidget(lblProgresso);
  coluna->addWidget(lblRelatorio);
  coluna->addStretch();
  coluna->addLayout(botoes);

  connect(btnRestaurar, &QPushButton::clicked, this, [this] { Restaurar(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnProcurar, &QToolButton::clicked, this, [this] { Procurar(); });
}

TfrmRestaurar::~TfrmRestaurar() {
  // Asks a running worker to stop, then waits for it, so the thread never touches members of a
  // destroyed dialog. Qt drops queued calls whose context object is gone.
  FCancelar = true;
  if (FTrabalho.joinable()) FTrabalho.join();
}

// The task's copies in the entry's folder, newest first; the entry's own
// copy chosen. A folder that cannot be read leaves the entry's copy alone.
void TfrmRestaurar::ListarPontos(const std::string& ANomeTarefa) {
  std::vector<TPontoTarefa> pontos;
  try {
    // A folder that cannot be read leaves the list empty, and only the entry's copy is offered.
    pontos = PontosDaTarefa(fs::path(FCopia).parent_path().string(), ANomeTarefa, FSenhaZip);
  } catch (const std::exception&) {
  }
  const std::string nome = fs::path(FCopia).filename().string();
  if (std::none_of(pontos.begin(), pontos.end(), [&](const auto& p) { return p.Nome == nome; }))
    cmbPonto->addItem(Q(nome), Q(FCopia));
  // Walks the list in reverse order, so that the newest point comes first.
  for (auto p = pontos.rbegin(); p != pontos.rend(); ++p) {
    QString texto = DataDoPonto(p->Marca) + QStringLiteral("  ") +
                    QString::fromUtf8(p->Manifesto ? EscreverTipoExecucao(p->Tipo) : "Completa");
    QString dica = Q(p->Nome);
    if (!p->Integro()) {
      texto += QStringLiteral("  (incompleto)");
      for (const auto& falta : p->Faltando) dica += QStringLiteral("\nFalta ") + Q(falta);
      if (!p->Erro.empty()) dica += QStringLiteral("\n") + QString::fromUtf8(p->Erro.c_str());
    }
    // The item data holds the full path, which EscolherPonto copies into FCopia.
    cmbPonto->addItem(texto, Q(p->Caminho));
    cmbPonto->setItemData(cmbPonto->count() - 1, dica, Qt::ToolTipRole);
    if (p->Nome == nome) cmbPonto->setCurrentIndex(cmbPonto->count() - 1);
  }
  // Connected only after filling the combo, so the automatic selection on the first addItem and
  // the setCurrentIndex above do not call EscolherPonto.
  connect(cmbPonto, &QComboBox::currentIndexChanged, this, [this](int i) { EscolherPonto(i); });
}

void TfrmRestaurar::EscolherPonto(int AIndice) {
  if (AIndice < 0 || EmAndamento()) return;
  FCopia = cmbPonto->itemData(AIndice).toString().toStdString();
  lblCopia->setText(Q(FCopia));
  // The destination follows the chosen point only while it still equals the last default. A path
  // typed or browsed by the user is kept.
  if (edtDestino->text().toStdString() != FDestinoPadrao) return;  // the user's own
  FDestinoPadrao = DestinoPadraoPasta(FCopia);
  edtDestino->setText(Q(FDestinoPadrao));
  edtDestino->setCursorPosition(0);
}

void TfrmRestaurar::Procurar() {
  QString pasta = QFileDialog::getExistingDirectory(this, QStringLiteral("Pasta de destino"),
                                                    edtDestino->text());
  if (!pasta.isEmpty()) edtDestino->setText(pasta);
}

void TfrmRestaurar::Restaurar() {
  if (EmAndamento()) return;
  // Surrounding blanks are ignored, so a target of only spaces counts as empty.
  const std::string destino = edtDestino->text().trimmed().toStdString();
  if (destino.empty()) {
    QMessageBox::warning(this, QStringLiteral("Aviso"),
                         FBanco ? QStringLiteral("Informe o banco de dados de destino")
                                : QStringLiteral("Informe a pasta de destino"));
    return;
  }
  bool existe = false;
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The existence check runs on the GUI thread under a wait cursor. A failure, such as the
    // server being unreachable, is reported through Concluir like a failed restore.
    existe = FBanco ? BancoExiste(FServidor, destino) : fs::exists(fs::path(destino));
    QApplication::restoreOverrideCursor();
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    // The thread has not started yet, so Concluir's join has nothing to wait for.
    Concluir(false, QString::fromUtf8(e.what()));
    return;
  }
  if (existe &&
      !Confirmar(this, FBanco ? QStringLiteral("O banco de dados %1 já existe. Restaurar a cópia "
                                               "sobre ele, substituindo as tabelas de mesmo nome?")
                                    .arg(Q(destino))
                              : QStringLiteral("A pasta %1 já existe. Restaurar a cópia nela, "
                                               "substituindo os arquivos de mesmo nome?")
                                    .arg(Q(destino))))
    return;

  // Controls are disabled before the thread starts. The worker reads FCopia, FBanco and FSenhaZip
  // without locking, so these must not change while it runs.
  edtDestino->setEnabled(false);
  if (cmbPonto) cmbPonto->setEnabled(false);
  btnProcurar->setEnabled(false);
  btnRestaurar->setEnabled(false);
  btnCancelar->setText(QStringLiteral("Cancelar"));
  lblRelatorio->clear();
  barProgresso->setValue(0);
  // Clears any cancel left over from an earlier run before the worker can read it.
  FCancelar = false;
  FInicio = std::chrono::steady_clock::now();

  TAcompanhamento acompanhamento;
  acompanhamento.Cancelar = &FCancelar;
  // Called on the worker thread. The update is queued to the GUI thread, which owns the widgets.
  acompanhamento.Progresso = [this](uint64_t AFeito, uint64_t ATotal) {
    QMetaObject::invokeMethod(
        this, [this, AFeito, ATotal] { Progredir(AFeito, ATotal); }, Qt::QueuedConnection);
  };
  // destino, existe and acompanhamento are captured by value, so the worker does not depend on
  // locals of this call. The worker reports its end only by a queued call, so Concluir always runs
  // on the GUI thread.
  FTrabalho = std::thread([this, destino, existe, acompanhamento] {
    bool sucesso = false;
    QString texto;
    try {
      TRelatorioRestauracao relatorio;
      if (FBanco) {
        TPedidoRestauracaoBanco pedido;
        pedido.Servidor = FServidor;
        pedido.Arquivo = FCopia;
        pedido.SenhaZip = FSenhaZip;
        pedido.Banco = destino;
        // The worker restores over the target exactly when the user confirmed an existing one.
        pedido.SubstituirExistente = existe;
        relatorio = RestaurarBanco(pedido, acompanhamento);
      } else {
        relatorio = RestaurarPasta({FCopia, FSenhaZip, destino, existe}, acompanhamento);
      }
      sucesso = true;
      texto = QString::fromUtf8(relatorio.Texto().c_str());
    } catch (const std::exception& e) {
      texto = QString::fromUtf8(e.what());
    }
    QMetaObject::invokeMethod(
        this, [this, sucesso, texto] { Concluir(sucesso, texto); }, Qt::QueuedConnection);
  });
}

void TfrmRestaurar::Progredir(uint64_t AFeito, uint64_t ATotal) {
  // Progress posted before Concluir but delivered after it is ignored, because FTrabalho has been
  // joined by then.
  if (!EmAndamento()) return;
  const double decorrido =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - FInicio).count();
  // Example: 250 MB done of 1000 MB gives 250 of 1000. A zero total shows the bar as full.
  barProgresso->setValue(ATotal ? static_cast<int>(AFeito * 1000 / ATotal) : 1000);
  const double mb = 1024.0 * 1024.0;
  // The Brazilian locale writes 1.5 as "1,5".
  const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
  lblProgresso->setText(QStringLiteral("%1 de %2 MB, faltam %3")
                            .arg(ptBr.toString(static_cast<double>(AFeito) / mb, 'f', 1))
                            .arg(ptBr.toString(static_cast<double>(ATotal) / mb, 'f', 1))
                            .arg(Q(TextoDuracao(SegundosRestantes(AFeito, ATotal, decorrido)))));
}

void TfrmRestaurar::Concluir(bool ASucesso, const QString& ATexto) {
  // The worker posts this call as its last step, so the join returns promptly. Afterwards
  // EmAndamento is false.
  if (FTrabalho.joinable()) FTrabalho.join();
  if (ASucesso) barProgresso->setValue(1000);
  lblRelatorio->setText(Q(NumerosPtBr(ATexto.toStdString())));
  lblRelatorio->setStyleSheet(ASucesso ? QString() : QStringLiteral("color: #b00000"));
  // A result that wraps makes the dialog taller instead of squashing the
  // rows above it.
  layout()->activate();
  const int altura = layout()->totalHeightForWidth(width());
  // Only ever grows the dialog, never shrinks it.
  if (altura > height()) resize(width(), altura);
  btnCancelar->setText(QStringLiteral("Fechar"));
  btnCancelar->setEnabled(true);
  lblProgresso->clear();
  // A finished restore is not run twice by a second click; a failed one may
  // be tried again with another target.
  edtDestino->setEnabled(!ASucesso);
  if (cmbPonto) cmbPonto->setEnabled(!ASucesso);
  btnProcurar->setEnabled(!ASucesso);
  btnRestaurar->setEnabled(!ASucesso);
}

void TfrmRestaurar::reject() {
  if (EmAndamento()) {
    // While a restore runs, Esc, closing the window or Cancelar only request the stop; the dialog
    // closes on a later request after Concluir.
    FCancelar = true;
    btnCancelar->setEnabled(false);
    lblProgresso->setText(QStringLiteral("Cancelando..."));
    return;
  }
  btnCancelar->setEnabled(true);
  QDialog::reject();
}

}  // namespace velmarith
