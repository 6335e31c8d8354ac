// Screenshots of the manager's windows for the documentation, taken by
// scripts/telas.sh on a real X server at 100 % and 200 %: the main window
// (a failed task with its error, a running one with its progress, the
// history), the restore dialog, both task editors (every tab), the options
// dialog (also as the first run opens it) and the service picker, over a
// small set of tasks, history entries and task states. Not a test: ctest
// does not run it; it is built with the tests so that it keeps compiling.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>

#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Comum/ContaEmail.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "Controles.h"
#include "DialogoRestauracao.h"
#include "untMain.h"
#include "untManListaServico.h"
#include "untManOpcoes.h"
#include "untManTarefa.h"
#include "untManTarefaArquivo.h"

namespace velmarith {
namespace {

using testes::AoAbrirModal;

std::string Tarefas() {
  return "[{B1}]\r\n"
         "tipo=Banco de dados\r\n"
         "nome_tarefa=VENDAS\r\n"
         "servidor=db.empresa.local\r\n"
         "porta=3306\r\n"
         "usuario=backup\r\n"
         "senha=" +
         TvmUtil::EncodeString("segredo") +
         "\r\n"
         "banco=vendas\r\n"
         "dia_semana=;1,2,3,4,5\r\n"
         "horario=23:30\r\n"
         "destino=/srv/copias/vendas\r\n"
         "manter=7\r\n"
         "compactar=Sim\r\n"
         "compactar_senha=" +
         TvmUtil::EncodeString("zip") +
         "\r\n"
         "utilizar_marca_tempo=Sim\r\n"
         "compactar_criptografia=AES-256\r\n"
         "[{A1}]\r\n"
         "tipo=Arquivo\r\n"
         "nome_tarefa=DOCUMENTOS\r\n"
         "origem=/srv/documentos|/home/contabilidade/planilhas|/etc/velmarith-backup/email.ini\r\n"
         "eventos_pre_backup=STOP_SERVICE,mariadb|EXEC,/opt/scripts/antes.sh\r\n"
         "eventos_pos_backup=START_SERVICE,mariadb\r\n"
         "dia_semana=;1,3,5\r\n"
         "horario=22:00\r\n"
         "destino=/mnt/externo/documentos\r\n"
         "manter=4\r\n"
         "compactar=Sim\r\n"
         "utilizar_marca_tempo=Sim\r\n"
         "tipo_execucao=Incremental\r\n"
         "completa_a_cada=7\r\n"
         "completa_dias=;0\r\n"
         "reter_diarias=7\r\n"
         "reter_semanais=4\r\n"
         "reter_mensais=12\r\n"
         "[{B2}]\r\n"
         "tipo=Banco de dados\r\n"
         "nome_tarefa=ESTOQUE\r\n"
         "servidor=127.0.0.1\r\n"
         "banco=estoque\r\n"
         "dia_semana=;0,6\r\n"
         "horario=03:00\r\n"
         "destino=/srv/copias/estoque\r\n"
         "manter=10\r\n";
}

// The newest copy lies in the test's folder; the older ones were deleted by
// the rotation, as on a real machine.
std::string Historico(const std::string& APasta) {
  return "[{B1}\\0]\r\n"
         "data_hora=13/12/2026 23:30:05\r\n"
         "destino=/srv/copias/vendas/VENDAS_20261213_233000.zip\r\n"
         "tamanho=47.96 MB\r\n"
         "[{B1}\\1]\r\n"
         "data_hora=14/12/2026 23:30:04\r\n"
         "destino=/srv/copias/vendas/VENDAS_20261214_233000.zip\r\n"
         "tamanho=48.2 MB\r\n"
         "[{B1}\\2]\r\n"
         "data_hora=15/12/2026 23:30:03\r\n"
         "destino=" +
         APasta +
         "VENDAS_20261215_233000.zip\r\n"
         "tamanho=577.51 MB\r\n"
         "[{A1}\\0]\r\n"
         "data_hora=13/12/2026 22:00:41\r\n"
         "destino=" +
         APasta +
         "DOCUMENTOS_20261213_220000.zip\r\n"
         "tamanho=301.4 MB\r\n"
         "tipo_execucao=Completa\r\n"
         "[{A1}\\1]\r\n"
         "data_hora=14/12/2026 22:00:02\r\n"
         "destino=" +
         APasta +
         "DOCUMENTOS_20261214_220000.zip\r\n"
         "tamanho=1.2 MB\r\n"
         "tipo_execucao=Incremental\r\n";
}

// VENDAS succeeded, ESTOQUE failed to reach its server, DOCUMENTOS runs.
TEstadoServico Estado() {
  TEstadoServico e;
  e.Inicio = "2026-12-16 08:00:00";
  e.Processo = 4242;
  TEstadoTarefa vendas;
  vendas.Secao = "{B1}";
  vendas.Nome = "VENDAS";
  vendas.Inicio = "2026-12-15 23:30:00";
  vendas.Fim = vendas.UltimoSucesso = "2026-12-15 23:30:03";
  vendas.Resultado = RESULTADO_SUCESSO;
  vendas.Tamanho = 605563453;
  vendas.Duracao = 3;
  vendas.VistaDesde = "2026-12-01 00:00:00";
  TEstadoTarefa estoque = vendas;
  estoque.Secao = "{B2}";
  estoque.Nome = "ESTOQUE";
  estoque.Inicio = "2026-12-16 03:00:00";
  estoque.Fim = "2026-12-16 03:00:00";
  estoque.Resultado = RESULTADO_FALHA;
  estoque.Erro = "{B2} / ESTOQUE / Can't connect to server on '127.0.0.1' (111)";
  estoque.UltimoSucesso.clear();
  TEstadoTarefa documentos = vendas;
  documentos.Secao = "{A1}";
  documentos.Nome = "DOCUMENTOS";
  documentos.Inicio = "2026-12-16 10:00:00";
  documentos.Fim.clear();
  documentos.EmExecucao = true;
  documentos.ArquivosFeitos = 1240;
  documentos.ArquivosTotal = 3518;
  documentos.BytesFeitos = 220ULL * 1024 * 1024;
  documentos.BytesTotal = 577ULL * 1024 * 1024;
  e.Tarefas = {vendas, documentos, estoque};
  return e;
}

class Telas : public ::testing::Test {
 protected:
  void SetUp() override {
    testes::GravarBytes(FPasta / "tarefas.ini", Utf8ParaWindows1252(Tarefas()));
    testes::GravarBytes(FPasta / "history.ini", Historico(FPasta / ""));
    testes::GravarBytes(FPasta / "VENDAS_20261215_233000.zip", "PK");
    testes::GravarBytes(FPasta / "DOCUMENTOS_20261213_220000.zip", "PK");
    testes::GravarBytes(FPasta / "DOCUMENTOS_20261214_220000.zip", "PK");
    GravarEstado(FPasta / "estado.ini", Estado());
    testes::GravarBytes(FPasta / "config.ini",
                        "[DADOS]\r\nidentificacao=MATRIZ\r\ndestinatarios=ti@empresa.com.br\r\n");
  }
  testes::TPastaTemporaria FPasta;
};

// A file name from a tab's title: "Cópia externa" gives "copia_externa".
QString NomeAba(const QString& ATitulo) {
  QString nome;
  for (const QChar c : ATitulo.normalized(QString::NormalizationForm_D).toLower())
    if (c.isLetterOrNumber() && c.unicode() < 128)
      nome += c;
    else if (c.isSpace())
      nome += u'_';
  return nome;
}

// The dialog as it opens, then each of its other tabs.
void CapturarAbas(QWidget* ADialogo, const QString& ANome) {
  testes::ProcessarEventos(200);
  testes::Capturar(ADialogo, ANome);
  auto* abas = ADialogo->findChild<QTabWidget*>();
  for (int aba = 1; abas != nullptr && aba < abas->count(); ++aba) {
    abas->setCurrentIndex(aba);
    testes::ProcessarEventos(100);
    testes::Capturar(ADialogo, ANome + u'_' + NomeAba(abas->tabText(aba)));
  }
}

// A main window of a usual size rather than the whole screen, so the
// pictures stay small.
TEST_F(Telas, JanelaPrincipal) {
  TfrmMain janela(FPasta.Caminho());
  janela.resize(1000, 620);
  janela.move(QGuiApplication::primaryScreen()->availableGeometry().center() -
              janela.rect().center());
  janela.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
  testes::ProcessarEventos(300);
  testes::Capturar(&janela, QStringLiteral("frmMain"));

  // The failed task: its error where the eye is; a running task's progress
  // moves below.
  janela.FocarLinha(2);
  testes::ProcessarEventos(300);
  testes::Capturar(&janela, QStringLiteral("frmMain_erro"));
  TEstadoServico andando = Estado();
  andando.Tarefas[1].ArquivosFeitos = 2630;
  andando.Tarefas[1].BytesFeitos = 431ULL * 1024 * 1024;
  GravarEstado(FPasta / "estado.ini", andando);
  testes::ProcessarEventos(1300);  // the window's one-second refresh
  testes::Capturar(&janela, QStringLiteral("frmMain_andamento"));

  // The history, newest first; copies the rotation deleted are marked.
  janela.FocarLinha(0);
  janela.MostrarHistorico();
  testes::ProcessarEventos(300);
  testes::Capturar(&janela, QStringLiteral("frmMain_historico"));
  // A file task's history names the kind of each run.
  janela.FocarLinha(1);
  testes::ProcessarEventos(300);
  testes::Capturar(&janela, QStringLiteral("frmMain_historico_execucao"));

  AoAbrirModal<TfrmRestaurar>([](TfrmRestaurar* ADialogo) {
    testes::ProcessarEventos(200);
    testes::Capturar(ADialogo, QStringLiteral("frmRestaurar"));
    ADialogo->btnCancelar->click();
  });
  janela.RestaurarCopia();

  AoAbrirModal<TfrmManTarefa>([](TfrmManTarefa* AEditor) {
    CapturarAbas(AEditor, QStringLiteral("frmManTarefa"));
    AEditor->btnCancelar->click();
  });
  janela.FocarLinha(0);
  janela.EditarTarefa();

  AoAbrirModal<TfrmManTarefaArquivo>([](TfrmManTarefaArquivo* AEditor) {
    CapturarAbas(AEditor, QStringLiteral("frmManTarefaArquivo"));
    AEditor->btnCancelar->click();
  });
  janela.FocarLinha(1);
  janela.EditarTarefa();

  AoAbrirModal<TfrmManOpcoes>([](TfrmManOpcoes* AOpcoes) {
    CapturarAbas(AOpcoes, QStringLiteral("frmManOpcoes"));
    AOpcoes->btnCancelar->click();
  });
  janela.Opcoes();
}

// The first run: no identification yet, so the options dialog opens with its
// sentence on why; the account's stored password is shown by its hint.
TEST_F(Telas, PrimeiraExecucao) {
  testes::GravarBytes(FPasta / "config.ini", "");
  setenv("VELMARITH_ETC", FPasta.Caminho().c_str(), 1);
  TContaEmail conta;
  conta.Remetente = "backup@empresa.com.br";
  conta.Servidor = "smtp.empresa.com.br";
  conta.Senha = "segredo";
  GravarContaEmail(FPasta / "email.ini", conta);
  TfrmMain janela(FPasta.Caminho());
  AoAbrirModal<TfrmManOpcoes>([](TfrmManOpcoes* AOpcoes) {
    CapturarAbas(AOpcoes, QStringLiteral("frmManOpcoes_primeira_execucao"));
    testes::Digitar(AOpcoes->edtIdentificacaoGeral, QStringLiteral("MATRIZ"));
    AOpcoes->edtDestinatarios->setPlainText(QStringLiteral("ti@empresa.com.br"));
    AOpcoes->btnConfirmar->click();
  });
  janela.VerificarConfiguracao();
  unsetenv("VELMARITH_ETC");
}

// The picker over a fixed list, so the picture does not depend on the
// services of the machine that takes it.
TEST_F(Telas, ListaServicos) {
  TfrmManListaServico picker;
  const QList<QStringList> servicos = {
      {QStringLiteral("Apache HTTP Server"), QStringLiteral("apache2"),
       QStringLiteral("Em execução")},
      {QStringLiteral("Regular background program processing daemon"), QStringLiteral("cron"),
       QStringLiteral("Em execução")},
      {QStringLiteral("MariaDB 10.11.6 database server"), QStringLiteral("mariadb"),
       QStringLiteral("Em execução")},
      {QStringLiteral("OpenBSD Secure Shell server"), QStringLiteral("ssh"),
       QStringLiteral("Em execução")},
      {QStringLiteral("Samba SMB Daemon"), QStringLiteral("smbd"), QStringLiteral("Parado")},
      {QStringLiteral("Velmarith - Backup"), QStringLiteral("Velmarith_Backup"),
       QStringLiteral("Em execução")},
  };
  for (const QStringList& servico : servicos) {
    QList<QStandardItem*> celulas;
    for (const QString& texto : servico) celulas << new QStandardItem(texto);
    picker.cdsDados->appendRow(celulas);
  }
  picker.grade->AjustarLinhas();
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  CapturarAbas(&picker, QStringLiteral("frmManListaServico"));
}

}  // namespace
}  // namespace velmarith
