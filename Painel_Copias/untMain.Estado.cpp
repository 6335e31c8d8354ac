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
#include <utility>
#include <vector>

#include "Aplicacao.h"
#include "Comum/Agendamento.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniFile.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Controles.h"
#include "DadosPainel.h"
#include "DescricaoErro.h"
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

void MostrarResultado(QStandardItem* ACelula, const TLinhaEstado& ALinha,
                      const TContextoErro& AContexto) {
  if (ALinha.Perdida) {
    QString dica = QStringLiteral(
        "A última execução agendada não aconteceu (computador ou serviço desligado).");
    if (!ALinha.Resultado.empty())
      dica += QStringLiteral("\nÚltimo resultado: ") + Texto(ALinha.Resultado);
    Definir(ACelula, QStringLiteral("Perdida"), dica, COR_PERDIDA);
  } else if (ALinha.Falhou) {
    Definir(ACelula, Texto(ALinha.Resultado),
            Texto(TextoDescricaoErro(DescreverErro(ALinha.Erro, AContexto))), COR_FALHA);
  } else {
    // While it runs or waits: the event it runs, or what it waits for.
    Definir(ACelula, Texto(ALinha.Resultado), Texto(ALinha.Etapa));
  }
}

// The rows the state adds at the end of the detail tab carry this mark.
constexpr int PAPEL_LINHA_ESTADO = Qt::UserRole + 2;

TContextoErro Contexto(const std::vector<TLinhaTarefa>& ATarefas, const std::string& ASecao) {
  for (const TLinhaTarefa& t : ATarefas)
    if (t.Id == ASecao) return {t.Id, t.NomeTarefa, t.Servidor, t.Porta, t.Banco};
  return {ASecao, {}, {}, {}, {}};
}

std::string Assinatura(const std::string& ASecao, const TLinhaEstado* ALinha) {
  std::string texto = ASecao + '\n';
  if (ALinha != nullptr)
    texto += ALinha->UltimaExecucao + '\n' + ALinha->Resultado + '\n' + ALinha->Erro +
             (ALinha->EmExecucao ? "\n1" : "\n0");
  return texto;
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

  // The focused task's last failure where the eye is, to be read, selected
  // and copied with the keyboard as with the mouse.
  lblErroTarefa = new QLabel(this);
  lblErroTarefa->setObjectName(QStringLiteral("lblErroTarefa"));
  lblErroTarefa->setWordWrap(true);
  lblErroTarefa->setTextFormat(Qt::PlainText);
  lblErroTarefa->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lblErroTarefa->setFocusPolicy(Qt::StrongFocus);
  lblErroTarefa->setStyleSheet(
      QStringLiteral("QLabel { background: #fdf0f0; color: #8b0000; border: 1px solid #e3b5b5; "
                     "padding: 6px; }"));
  lblErroTarefa->hide();
  ACaixa->addWidget(lblErroTarefa);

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
    MostrarResultado(cdsDados->item(i, COL_RESULTADO), l, Contexto(FTarefas, l.Secao));
    Definir(cdsDados->item(i, COL_PROXIMA), Texto(l.Proxima));
    if (l.EmExecucao && (emExecucao == nullptr || l.Secao == focada)) emExecucao = &l;
  }

  const auto daFocada = porSecao.find(focada);
  const TLinhaEstado* linhaFocada = daFocada != porSecao.end() ? daFocada->second : nullptr;
  const std::string assinatura = Assinatura(focada, linhaFocada);
  if (assinatura != FAssinaturaFocada) {
    // A run of the focused task ended (or started) since the last look: its
    // history may have a new entry.
    const bool terminou =
        !FAssinaturaFocada.empty() && linhaFocada != nullptr && !linhaFocada->EmExecucao;
    FAssinaturaFocada = assinatura;
    MostrarUltimaExecucao(linhaFocada);
    if (terminou) CarregarHistorico(focada);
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
  const QString texto = QStringLiteral("Executando ") + Texto(emExecucao->Nome) +
                        (emExecucao->Andamento.empty()
                             ? QString()
                             : QStringLiteral(": ") + Texto(NumerosPtBr(emExecucao->Andamento)));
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
  SolicitarCancelamentoDe(FSecaoAndamento);
}

void TfrmMain::CancelarExecucaoFocada() {
  const std::string secao = IdFocado();
  const TEstadoServico estado = LerEstado(FDiretorio + ARQUIVO_ESTADO);
  const TEstadoTarefa* t = estado.Tarefa(secao);
  if (secao.empty() || t == nullptr || !t->EmExecucao)
    throw EvmInformacao("A tarefa selecionada não está em execução");
  SolicitarCancelamentoDe(secao);
}

void TfrmMain::AtualizarMenuTarefa() {
  const TEstadoServico estado = LerEstado(FDiretorio + ARQUIVO_ESTADO);
  const TEstadoTarefa* t = estado.Tarefa(IdFocado());
  actCancelarExecucao->setEnabled(t != nullptr && t->EmExecucao);
}

void TfrmMain::SolicitarCancelamentoDe(const std::string& ASecao) {
  SolicitarCancelamento(FDiretorio, ASecao, FormatarIso(TRelogioSistema::Instancia().Agora()));
  if (ASecao != FSecaoAndamento) return;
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
    throw EvmInformacao("A tarefa já está em execução");
  if (const TEstadoTarefa* t = estado.Tarefa(secao); t && t->Aguardando)
    throw EvmInformacao("A tarefa já aguarda a vez para ser executada");
  if (!ServicoAtivo(FDiretorio + ARQUIVO_ESTADO, LIMITE_SERVICO_ATIVO))
    throw EvmErro(
        "O serviço de backup não está em execução: inicie o serviço para executar a tarefa");
  SolicitarExecucao(FDiretorio, secao, FormatarIso(TRelogioSistema::Instancia().Agora()));
  lblAndamento->setText(QStringLiteral("Execução solicitada ao serviço"));
  lblAndamento->show();
}

// The focused task's last run: the failure in lblErroTarefa, and the rows
// "Última execução", "Resultado" and "Último erro" (or "Avisos") after the
// task's keys in the detail tab.
void TfrmMain::MostrarUltimaExecucao(const TLinhaEstado* ALinha) {
  for (int i = cdsDetalhe->rowCount() - 1; i >= 0; --i)
    if (cdsDetalhe->item(i, 0)->data(PAPEL_LINHA_ESTADO).toBool()) cdsDetalhe->removeRow(i);
  const bool falhou = ALinha != nullptr && ALinha->Falhou && !ALinha->Erro.empty();
  std::vector<std::pair<QString, QString>> linhas;
  QString erro;
  if (ALinha != nullptr && !ALinha->UltimaExecucao.empty() && !IdFocado().empty()) {
    linhas.emplace_back(QStringLiteral("Última execução"), Texto(ALinha->UltimaExecucao));
    linhas.emplace_back(QStringLiteral("Resultado"), Texto(ALinha->Resultado));
    if (falhou) {
      erro =
          Texto(TextoDescricaoErro(DescreverErro(ALinha->Erro, Contexto(FTarefas, ALinha->Secao))));
      linhas.emplace_back(QStringLiteral("Último erro"), erro);
    } else if (ALinha->Resultado == RESULTADO_AVISOS && !ALinha->Erro.empty()) {
      linhas.emplace_back(QStringLiteral("Avisos"), Texto(ALinha->Erro));
    }
  }
  QFont negrito = gradeDetalhe->font();
  negrito.setBold(true);
  for (const auto& [propriedade, valor] : linhas) {
    auto* rotulo = new QStandardItem(propriedade);
    rotulo->setEditable(false);
    rotulo->setFont(negrito);
    rotulo->setData(true, PAPEL_LINHA_ESTADO);
    auto* celula = new QStandardItem(valor);
    celula->setEditable(false);
    cdsDetalhe->appendRow({rotulo, celula});
  }
  if (!linhas.empty()) gradeDetalhe->AjustarLinhas();
  lblErroTarefa->setVisible(falhou);
  if (falhou)
    lblErroTarefa->setText(QStringLiteral("Falha na última execução de %1 (%2): %3")
                               .arg(Texto(ALinha->Nome), Texto(ALinha->UltimaExecucao), erro));
  else
    lblErroTarefa->clear();
}

}  // namespace velmarith
