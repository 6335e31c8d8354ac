// The main window's view of the service: the state columns of the task
// list, the progress of a running task, the warning when the service is not
// running, "Executar agora" and "Cancelar". Everything comes from estado.ini,
// which the service alone writes; the manager only asks for runs through
// executar.ini and for their cancel through cancelar.ini.
#include "untMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "Aplicacao.h"
#include "Comum/Agendamento.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniFile.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Controles.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

// The service renews its state file every second.
constexpr std::chrono::seconds LIMITE_SERVICO_ATIVO{5};

enum TColuna { COL_ULTIMA = 2, COL_RESULTADO = 3, COL_PROXIMA = 4 };

const QColor COR_FALHA(190, 20, 20);
const QColor COR_PERDIDA(170, 100, 0);

// Changes a cell only where it differs: a refresh every second redraws
// nothing that stayed the same.
void Definir(QStandardItem* ACelula, const QString& ATexto, const QString& ADica = {},
             const QColor& ACor = {}) {
  if (ACelula->text() != ATexto) ACelula->setText(ATexto);
  if (ACelula->toolTip() != ADica) ACelula->setToolTip(ADica);
  const QVariant cor = ACor.isValid() ? QVariant(ACor) : QVariant();
  if (ACelula->data(Qt::ForegroundRole) != cor) ACelula->setData(cor, Qt::ForegroundRole);
}

void MostrarResultado(QStandardItem* ACelula, const TLinhaEstado& ALinha) {
  if (ALinha.Perdida) {
    QString dica = QStringLiteral(
        "A última execução agendada não aconteceu (computador ou serviço desligado).");
    if (!ALinha.Resultado.empty())
      dica += QStringLiteral("\nÚltimo resultado: ") + Texto(ALinha.Resultado);
    Definir(ACelula, QStringLiteral("Perdida"), dica, COR_PERDIDA);
  } else if (ALinha.Falhou) {
    Definir(ACelula, Texto(ALinha.Resultado), Texto(ALinha.Erro), COR_FALHA);
  } else {
    // While it runs or waits: the event it runs, or what it waits for.
    Definir(ACelula, Texto(ALinha.Resultado), Texto(ALinha.Etapa));
  }
}

}  // namespace

void TfrmMain::CriarEstado(QVBoxLayout* ACaixa) {
  lblServicoParado = new QLabel(
      QStringLiteral("O serviço de backup não está em execução: nenhuma tarefa será executada "
                     "até que ele seja iniciado."),
      this);
  lblServicoParado->setObjectName(QStringLiteral("lblServicoParado"));
  lblServicoParado->setStyleSheet(QStringLiteral(
      "QLabel { background: #fbe3e3; color: #8b0000; font-weight: bold; padding: 6px; }"));
  lblServicoParado->setWordWrap(true);
  lblServicoParado->hide();
  ACaixa->insertWidget(0, lblServicoParado);

  lblAndamento = new QLabel(this);
  barAndamento = new QProgressBar(this);
  barAndamento->setRange(0, 100);
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  btnCancelar->setToolTip(QStringLiteral("Encerra a execução em andamento sem gravar a cópia"));
  connect(btnCancelar, &QPushButton::clicked, this,
          [this] { Comando(&TfrmMain::CancelarExecucao); });
  lblAndamento->hide();
  barAndamento->hide();
  btnCancelar->hide();
  ACaixa->addWidget(lblAndamento);
  auto* linha = new QHBoxLayout();
  linha->addWidget(barAndamento, 1);
  linha->addWidget(btnCancelar);
  ACaixa->addLayout(linha);

  tmrEstado = new QTimer(this);
  tmrEstado->setInterval(1000);
  connect(tmrEstado, &QTimer::timeout, this, [this] { AtualizarEstado(); });
  tmrEstado->start();
}

void TfrmMain::AtualizarEstado() {
  std::vector<TLinhaEstado> linhas;
  bool ativo = false;
  try {
    linhas = MontarLinhasEstado(FDiretorio, TRelogioSistema::Instancia().Agora());
    ativo = ServicoAtivo(FDiretorio + ARQUIVO_ESTADO, LIMITE_SERVICO_ATIVO);
  } catch (const std::exception&) {
    // A file caught mid-change is read again at the next refresh.
    return;
  }
  lblServicoParado->setVisible(!ativo);

  std::map<std::string, const TLinhaEstado*> porSecao;
  for (const auto& l : linhas) porSecao[l.Secao] = &l;
  const std::string focada = IdFocado();
  const TLinhaEstado* emExecucao = nullptr;
  for (int i = 0; i < cdsDados->rowCount(); ++i) {
    const auto achada = porSecao.find(Utf8(cdsDados->item(i, 1)->text()));
    if (achada == porSecao.end()) continue;
    const TLinhaEstado& l = *achada->second;
    Definir(cdsDados->item(i, COL_ULTIMA), Texto(l.UltimaExecucao));
    MostrarResultado(cdsDados->item(i, COL_RESULTADO), l);
    Definir(cdsDados->item(i, COL_PROXIMA), Texto(l.Proxima));
    if (l.EmExecucao && (emExecucao == nullptr || l.Secao == focada)) emExecucao = &l;
  }

  lblAndamento->setVisible(emExecucao != nullptr);
  barAndamento->setVisible(emExecucao != nullptr);
  btnCancelar->setVisible(emExecucao != nullptr);
  const std::string secao = emExecucao ? emExecucao->Secao : std::string();
  // Asked once per run: enabled again when another run is shown.
  if (secao != FSecaoAndamento) btnCancelar->setEnabled(true);
  FSecaoAndamento = secao;
  if (emExecucao == nullptr) return;
  if (!btnCancelar->isEnabled()) return;  // the label says the cancel was asked
  const QString texto =
      QStringLiteral("Executando ") + Texto(emExecucao->Nome) +
      (emExecucao->Andamento.empty() ? QString()
                                     : QStringLiteral(": ") + Texto(emExecucao->Andamento));
  if (lblAndamento->text() != texto) lblAndamento->setText(texto);
  // Unknown progress: a busy bar.
  if (emExecucao->Percentual < 0) {
    barAndamento->setRange(0, 0);
  } else {
    barAndamento->setRange(0, 100);
    barAndamento->setValue(emExecucao->Percentual);
  }
}

void TfrmMain::CancelarExecucao() {
  if (FSecaoAndamento.empty()) throw EvmErro("Não há tarefa em execução para cancelar");
  SolicitarCancelamento(FDiretorio, FSecaoAndamento,
                        FormatarIso(TRelogioSistema::Instancia().Agora()));
  btnCancelar->setEnabled(false);
  lblAndamento->setText(QStringLiteral("Cancelamento solicitado; aguardando o fim da execução"));
}

void TfrmMain::ExecutarAgora() {
  const std::string secao = IdFocado();
  if (secao.empty()) throw EvmErro("Não há tarefa selecionada para executar");
  if (!TIniFile(FDiretorio + ARQUIVO_TAREFAS).SectionExists(secao)) {
    CarregarTarefas();
    throw EvmErro("A tarefa selecionada não existe mais");
  }
  const TEstadoServico estado = LerEstado(FDiretorio + ARQUIVO_ESTADO);
  if (const TEstadoTarefa* t = estado.Tarefa(secao); t && t->EmExecucao)
    throw EvmErro("A tarefa já está em execução");
  if (const TEstadoTarefa* t = estado.Tarefa(secao); t && t->Aguardando)
    throw EvmErro("A tarefa já aguarda a vez para ser executada");
  if (!ServicoAtivo(FDiretorio + ARQUIVO_ESTADO, LIMITE_SERVICO_ATIVO))
    throw EvmErro(
        "O serviço de backup não está em execução: inicie o serviço para executar a tarefa");
  SolicitarExecucao(FDiretorio, secao, FormatarIso(TRelogioSistema::Instancia().Agora()));
  lblAndamento->setText(QStringLiteral("Execução solicitada ao serviço"));
  lblAndamento->show();
}

}  // namespace velmarith
