// The main window's view of the service, against a real estado.ini: the
// state columns (a failure in red with its error, a missed run flagged), the
// progress of a running task, the warning when the service does not renew
// its state, "Executar agora" writing the request the service takes, and
// "Cancelar" beside the progress writing the cancel it takes.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <chrono>
#include <filesystem>

#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Comum/Agendamento.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniFile.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Controles.h"
#include "Plataforma/Erros.h"
#include "untMain.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::GravarBytes;

const char* const TAREFAS =
    "[{OK}]\r\ntipo=Arquivo\r\nnome_tarefa=DOCUMENTOS\r\ndia_semana=;1\r\nhorario=23:30\r\n"
    "[{FALHA}]\r\ntipo=Banco de dados\r\nnome_tarefa=VENDAS\r\nservidor=127.0.0.1\r\n"
    "dia_semana=;1\r\nhorario=23:30\r\n"
    "[{RODANDO}]\r\ntipo=Arquivo\r\nnome_tarefa=FOTOS\r\ndia_semana=;3\r\nhorario=12:00\r\n"
    "[{PERDIDA}]\r\ntipo=Arquivo\r\nnome_tarefa=NOTAS\r\ndia_semana=;0,1,2,3,4,5,6\r\n"
    "horario=00:00\r\n";

TEstadoServico Estado() {
  TEstadoServico e;
  e.Inicio = "2026-12-14 08:00:00";
  e.Processo = 4242;
  TEstadoTarefa ok;
  ok.Secao = "{OK}";
  ok.Nome = "DOCUMENTOS";
  ok.Inicio = "2026-12-14 23:30:00";
  ok.Fim = ok.UltimoSucesso = "2026-12-14 23:31:05";
  ok.Resultado = RESULTADO_SUCESSO;
  ok.Tamanho = 3 * 1024 * 1024;
  ok.Duracao = 65;
  ok.Proxima = "2099-01-05 23:30:00";
  ok.VistaDesde = "2026-12-01 00:00:00";
  TEstadoTarefa falha = ok;
  falha.Secao = "{FALHA}";
  falha.Nome = "VENDAS";
  falha.Resultado = RESULTADO_FALHA;
  // As the service records a database job's failure.
  falha.Erro = "{FALHA} / VENDAS / Access denied for user 'backup'@'localhost'";
  falha.UltimoSucesso.clear();
  TEstadoTarefa rodando = ok;
  rodando.Secao = "{RODANDO}";
  rodando.Nome = "FOTOS";
  rodando.Fim.clear();
  rodando.EmExecucao = true;
  rodando.ArquivosFeitos = 5;
  rodando.ArquivosTotal = 10;
  rodando.BytesFeitos = 512 * 1024;
  rodando.BytesTotal = 1024 * 1024;
  // Known to the service for years, last run years ago: today's run at
  // 00:00 did not happen.
  TEstadoTarefa perdida = ok;
  perdida.Secao = "{PERDIDA}";
  perdida.Nome = "NOTAS";
  perdida.Inicio = "2020-01-02 00:00:00";
  perdida.VistaDesde = "2020-01-01 00:00:00";
  e.Tarefas = {ok, falha, rodando, perdida};
  return e;
}

// The failure in this system's words, the section and name the service puts
// before it left out, the library's text as detail.
#define ERRO_FALHA                                                       \
  "O servidor 127.0.0.1:3306 recusou o usuário ou a senha da tarefa.\n" \
  "Detalhe: Access denied for user 'backup'@'localhost'"

class FrmMainEstado : public ::testing::Test {
 protected:
  void SetUp() override {
    GravarBytes(FPasta / "tarefas.ini", TAREFAS);
    GravarBytes(FPasta / "config.ini",
                "[DADOS]\r\nidentificacao=MATRIZ\r\ndestinatarios=a@x.com\r\n");
    GravarEstado(FPasta / "estado.ini", Estado());
  }
  QString Celula(TfrmMain& AJanela, int ALinha, int AColuna) {
    return AJanela.cdsDados->item(ALinha, AColuna)->text();
  }
  testes::TPastaTemporaria FPasta;
};

TEST_F(FrmMainEstado, ColunasDeEstadoAndamentoEAvisoDoServico) {
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  testes::ProcessarEventos();

  EXPECT_EQ(janela.cdsDados->headerData(2, Qt::Horizontal).toString(), "Última execução");
  EXPECT_EQ(janela.cdsDados->headerData(3, Qt::Horizontal).toString(), "Resultado");
  EXPECT_EQ(janela.cdsDados->headerData(4, Qt::Horizontal).toString(), "Próxima execução");
  EXPECT_EQ(Celula(janela, 0, 2), "14/12/2026 23:30:00");
  EXPECT_EQ(Celula(janela, 0, 3), "Sucesso");
  EXPECT_EQ(Celula(janela, 0, 4), "05/01/2099 23:30");
  auto* falha = janela.cdsDados->item(1, 3);
  EXPECT_EQ(falha->text(), "Falha");
  EXPECT_EQ(falha->toolTip(), QStringLiteral(ERRO_FALHA));
  EXPECT_EQ(falha->foreground().color(), QColor(190, 20, 20));
  EXPECT_EQ(Celula(janela, 2, 3), "Em execução");
  EXPECT_EQ(Celula(janela, 3, 3), "Perdida");
  EXPECT_TRUE(janela.cdsDados->item(3, 3)->toolTip().contains("não aconteceu"));

  EXPECT_TRUE(janela.barAndamento->isVisible());
  EXPECT_EQ(janela.barAndamento->value(), 50);
  EXPECT_EQ(janela.lblAndamento->text(), "Executando FOTOS: 5 de 10 arquivos, 0,50 MB de 1,00 MB");
  EXPECT_FALSE(janela.lblServicoParado->isVisible()) << "the state file was just renewed";
  testes::Capturar(&janela, "frmMainEstado");

  // The run ends; the service stops renewing its state. It started now, so
  // the run of today is not missed whatever the hour of the test.
  TEstadoServico e = Estado();
  e.Tarefas[2].EmExecucao = false;
  e.Tarefas[2].Resultado = RESULTADO_SUCESSO;
  e.Tarefas[2].Inicio = FormatarIso(TRelogioSistema::Instancia().Agora());
  GravarEstado(FPasta / "estado.ini", e);
  fs::last_write_time(FPasta / "estado.ini",
                      fs::file_time_type::clock::now() - std::chrono::seconds(30));
  testes::ProcessarEventos(1200);  // the window's own one-second refresh
  EXPECT_EQ(Celula(janela, 2, 3), "Sucesso");
  EXPECT_FALSE(janela.barAndamento->isVisible());
  EXPECT_TRUE(janela.lblServicoParado->isVisible());
  testes::Capturar(&janela, "frmMainServicoParado");
}

// The focused task's last failure stands in a visible area that the keyboard
// reaches and whose text can be selected, and at the end of the detail tab;
// a task that did not fail shows neither.
TEST_F(FrmMainEstado, ErroDaUltimaExecucaoVisivelSelecionavelENoDetalhe) {
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  testes::ProcessarEventos();
  EXPECT_FALSE(janela.lblErroTarefa->isVisible());
  janela.FocarLinha(1);
  ASSERT_TRUE(janela.lblErroTarefa->isVisible());
  EXPECT_EQ(
      janela.lblErroTarefa->text(),
      QStringLiteral("Falha na última execução de VENDAS (14/12/2026 23:30:00): " ERRO_FALHA));
  EXPECT_FALSE(janela.lblErroTarefa->text().contains("{FALHA}"));
  EXPECT_TRUE(janela.lblErroTarefa->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  EXPECT_NE(janela.lblErroTarefa->focusPolicy() & Qt::TabFocus, 0);
  janela.lblErroTarefa->setSelection(0, 5);
  EXPECT_EQ(janela.lblErroTarefa->selectedText(), "Falha");

  const int n = janela.cdsDetalhe->rowCount();
  ASSERT_GE(n, 3);
  EXPECT_EQ(janela.cdsDetalhe->item(n - 3, 0)->text(), "Última execução");
  EXPECT_EQ(janela.cdsDetalhe->item(n - 2, 1)->text(), "Falha");
  EXPECT_EQ(janela.cdsDetalhe->item(n - 1, 0)->text(), "Último erro");
  EXPECT_EQ(janela.cdsDetalhe->item(n - 1, 1)->text(), QStringLiteral(ERRO_FALHA));
  testes::Capturar(&janela, "frmMain_erro");

  janela.FocarLinha(0);
  EXPECT_FALSE(janela.lblErroTarefa->isVisible());
  const int m = janela.cdsDetalhe->rowCount();
  EXPECT_EQ(janela.cdsDetalhe->item(m - 1, 1)->text(), "Sucesso");
}

// When a run of the focused task ends, its history is read again without
// F5, newest entry first.
TEST_F(FrmMainEstado, HistoricoRelidoQuandoUmaExecucaoTermina) {
  GravarBytes(FPasta / "history.ini",
              "[{RODANDO}\\0]\r\ndata_hora=13/12/2026 12:00:05\r\ndestino=/x/antiga\r\n");
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  testes::ProcessarEventos();
  janela.FocarLinha(2);
  janela.pgcLog->setCurrentIndex(1);
  ASSERT_EQ(janela.cdsHistorico->rowCount(), 1);

  // The job records its copy, then the service its end.
  GravarBytes(FPasta / "history.ini",
              "[{RODANDO}\\0]\r\ndata_hora=13/12/2026 12:00:05\r\ndestino=/x/antiga\r\n"
              "[{RODANDO}\\1]\r\ndata_hora=14/12/2026 23:31:05\r\ndestino=/x/nova\r\n"
              "tamanho=577.51 MB\r\n");
  TEstadoServico e = Estado();
  e.Tarefas[2].EmExecucao = false;
  e.Tarefas[2].Resultado = RESULTADO_SUCESSO;
  e.Tarefas[2].Fim = "2026-12-14 23:31:05";
  GravarEstado(FPasta / "estado.ini", e);
  ASSERT_TRUE(testes::EsperarAte([&] { return janela.cdsHistorico->rowCount() == 2; }, 5000));
  EXPECT_EQ(janela.cdsHistorico->item(0, 0)->text(), "14/12/2026 23:31:05");
  EXPECT_EQ(janela.cdsHistorico->item(0, 2)->text(), "577,51 MB");
  EXPECT_EQ(janela.cdsHistorico->item(1, 0)->text(), "13/12/2026 12:00:05");
}

TEST_F(FrmMainEstado, ExecutarAgoraPedeAoServico) {
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  testes::ProcessarEventos();

  janela.FocarLinha(0);
  janela.ExecutarAgora();
  EXPECT_TRUE(ExecucaoSolicitada(FPasta.Caminho(), "{OK}"));

  janela.FocarLinha(2);
  EXPECT_THROW(janela.ExecutarAgora(), EvmInformacao) << "a running task is not asked twice";
  EXPECT_FALSE(ExecucaoSolicitada(FPasta.Caminho(), "{RODANDO}"));
  TEstadoServico espera = Estado();
  espera.Tarefas[2].EmExecucao = false;
  espera.Tarefas[2].Aguardando = true;
  GravarEstado(FPasta / "estado.ini", espera);
  EXPECT_THROW(janela.ExecutarAgora(), EvmInformacao) << "nor one that waits its turn";
  EXPECT_FALSE(ExecucaoSolicitada(FPasta.Caminho(), "{RODANDO}"));

  // Removed by another manager meanwhile: no request, and the list reloads.
  janela.FocarLinha(1);
  TIniFile(FPasta / "tarefas.ini").EraseSection("{FALHA}");
  try {
    janela.ExecutarAgora();
    ADD_FAILURE() << "a vanished task was asked for";
  } catch (const EvmErro& erro) {
    EXPECT_STREQ(erro.what(), "A tarefa selecionada não existe mais");
  }
  EXPECT_FALSE(ExecucaoSolicitada(FPasta.Caminho(), "{FALHA}"));
  EXPECT_EQ(janela.cdsDados->rowCount(), 3);

  // No service: nothing would take the request.
  fs::last_write_time(FPasta / "estado.ini",
                      fs::file_time_type::clock::now() - std::chrono::seconds(30));
  janela.FocarLinha(2);
  TEstadoServico e = Estado();
  e.Tarefas[2].EmExecucao = false;
  GravarEstado(FPasta / "estado.ini", e);
  fs::last_write_time(FPasta / "estado.ini",
                      fs::file_time_type::clock::now() - std::chrono::seconds(30));
  EXPECT_THROW(janela.ExecutarAgora(), EvmErro);
}

TEST_F(FrmMainEstado, CancelarAoLadoDoAndamentoPedeOCancelamento) {
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  testes::ProcessarEventos();
  ASSERT_TRUE(janela.btnCancelar->isVisible());
  janela.btnCancelar->click();
  testes::ProcessarEventos();
  EXPECT_TRUE(CancelamentoSolicitado(FPasta.Caminho(), "{RODANDO}"));
  EXPECT_FALSE(CancelamentoSolicitado(FPasta.Caminho(), "{OK}"));
  EXPECT_FALSE(janela.btnCancelar->isEnabled()) << "asked once per run";
  EXPECT_EQ(janela.lblAndamento->text(), "Cancelamento solicitado; aguardando o fim da execução");
  testes::Capturar(&janela, "frmMainCancelar");

  // The run ends cancelled: the button goes with the progress.
  TEstadoServico e = Estado();
  e.Tarefas[2].EmExecucao = false;
  e.Tarefas[2].Resultado = RESULTADO_CANCELADA;
  // Started now: not taken for a missed run whatever the day the test runs.
  e.Tarefas[2].Inicio = FormatarIso(TRelogioSistema::Instancia().Agora());
  GravarEstado(FPasta / "estado.ini", e);
  testes::ProcessarEventos(1200);  // the window's own one-second refresh
  EXPECT_FALSE(janela.btnCancelar->isVisible());
  EXPECT_FALSE(janela.barAndamento->isVisible());
  EXPECT_EQ(Celula(janela, 2, 3), "Cancelada");
}

// The context menu's "Cancelar execução" is offered only on the task that
// runs, and writes the same request the service takes from the command line.
TEST_F(FrmMainEstado, MenuDaListaCancelaSoATarefaEmExecucao) {
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  testes::ProcessarEventos();
  const auto abrirMenu = [&janela](int ALinha) {
    const QRect celula = janela.gradeTarefas->visualRect(janela.cdsDados->index(ALinha, 0));
    emit janela.gradeTarefas->customContextMenuRequested(celula.center());
    testes::ProcessarEventos();
    const bool ativo = janela.actCancelarExecucao->isEnabled();
    janela.menuTarefa->hide();
    return ativo;
  };
  for (const auto& [linha, emExecucao] :
       {std::pair{0, false}, std::pair{1, false}, std::pair{2, true}, std::pair{3, false}}) {
    EXPECT_EQ(abrirMenu(linha), emExecucao) << linha;
    EXPECT_EQ(janela.LinhaFocada(), linha);
  }
  EXPECT_EQ(janela.actCancelarExecucao->text(), "Cancelar execução");

  // Left open while the run ended: nothing is asked.
  ASSERT_TRUE(abrirMenu(2));
  TEstadoServico fim = Estado();
  fim.Tarefas[2].EmExecucao = false;
  GravarEstado(FPasta / "estado.ini", fim);
  testes::TMensagem aviso;
  testes::AoAbrirMensagem(aviso);
  janela.actCancelarExecucao->trigger();
  EXPECT_EQ(aviso.Texto, "A tarefa selecionada não está em execução.");
  EXPECT_EQ(aviso.Icone, QMessageBox::Information);
  EXPECT_FALSE(CancelamentoSolicitado(FPasta.Caminho(), "{RODANDO}"));

  GravarEstado(FPasta / "estado.ini", Estado());
  ASSERT_TRUE(abrirMenu(2));
  janela.actCancelarExecucao->trigger();
  EXPECT_TRUE(CancelamentoSolicitado(FPasta.Caminho(), "{RODANDO}"));
  EXPECT_EQ(ConsumirCancelamentos(FPasta.Caminho()), std::vector<std::string>{"{RODANDO}"});
  // The progress beside the list shows that run: it says the cancel was asked.
  EXPECT_FALSE(janela.btnCancelar->isEnabled());
  EXPECT_EQ(janela.lblAndamento->text(), "Cancelamento solicitado; aguardando o fim da execução");
}

}  // namespace
}  // namespace velmarith
