// The restore dialog of a history entry, against the test's MariaDB server
// and real task and history files: the main window opens it on the focused
// entry; it restores a zipped dump with the task's passwords into a new
// database, asks before restoring over an existing one, cancels, and
// restores a file task's archive into a folder, at the point in time the
// user picks among the task's copies.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <filesystem>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServidorMariaDB.h"
#include "ApoioBackup.h"
#include "ApoioQt.h"
#include "Comum/IniFile.h"
#include "Comum/untUtil.h"
#include "Controles.h"
#include "DialogoRestauracao.h"
#include "GeradorCadeia.h"
#include "Zip/EscritorZip.h"
#include "untMain.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::AoAbrirMensagem;
using testes::AoAbrirModal;
using testes::TMensagem;
using testes::TServidorMariaDB;

// These are the section names of the two tasks in tarefas.ini.
const char* const TAREFA_BANCO = "{5A0E0B4C-0F5B-4E7A-9C1D-2B3C4D5E6F70}";
const char* const TAREFA_ARQUIVO = "{6B1F1C5D-1A6C-4F8B-8D2E-3C4D5E6F7081}";
// The non-ASCII letter and the space make the password's encoding, both in the zip and in the task
// file, part of what is tested.
const char* const SENHA_ZIP = "zíp senha";

class FrmRestaurar : public ::testing::Test {
 protected:
  // This runs once for the suite: it switches to the test's own temporary area and starts the
  // shared MariaDB server.
  static void SetUpTestSuite() {
    testes::UsarTemporarioProprio();
    TServidorMariaDB::Iniciar();
  }

  void SetUp() override {
    // Each test gets a fresh "origem" database and one real zipped, password-protected copy of it,
    // made by the backup run below.
    testes::CriarBancoFixture("origem", 30000);
    testes::TExecucao e;
    e.Banco = "origem";
    e.Destino = FPasta / "copias";
    e.Historico = FPasta / "history.ini";
    e.Compactar = true;
    e.SenhaZip = SENHA_ZIP;
    e.Identificador = TAREFA_BANCO;
    // The run must return an empty string before any test uses the copy.
    ASSERT_EQ(testes::Executar(e), "");
    // The destination folder holds a single copy, and FCopia is its full path.
    FCopia = e.Destino + "/" + testes::Entradas(e.Destino).at(0);

    // The task is written as the editor would write it, with encoded passwords, so the dialog can
    // reach the server and open the zip using only this file.
    TIniFile tarefas(FPasta / "tarefas.ini");
    tarefas.WriteString(TAREFA_BANCO, "tipo", "Banco de dados");
    tarefas.WriteString(TAREFA_BANCO, "nome_tarefa", "VENDAS LOJA");
    tarefas.WriteString(TAREFA_BANCO, "servidor", TServidorMariaDB::Host());
    tarefas.WriteString(TAREFA_BANCO, "porta", std::to_string(TServidorMariaDB::Porta()));
    tarefas.WriteString(TAREFA_BANCO, "usuario", TServidorMariaDB::Usuario());
    tarefas.WriteString(TAREFA_BANCO, "senha", TvmUtil::EncodeString(TServidorMariaDB::Senha()));
    tarefas.WriteString(TAREFA_BANCO, "banco", "origem");
    tarefas.WriteString(TAREFA_BANCO, "compactar", "Sim");
    tarefas.WriteString(TAREFA_BANCO, "compactar_senha", TvmUtil::EncodeString(SENHA_ZIP));
    TIniFile config(FPasta / "config.ini");
    config.WriteString("DADOS", "identificacao", "MATRIZ");
    config.WriteString("DADOS", "destinatarios", "a@x.com");
  }

  // This drops every database a test may create; IF EXISTS keeps the tests that never created one
  // from failing.
  void TearDown() override {
    for (const char* b : {"origem", "origem_restaurado", "outro"})
      TServidorMariaDB::ExecutarSQL(std::string("DROP DATABASE IF EXISTS `") + b + "`");
  }

  // This polls in 10 ms steps for at most about 3000 × 10 ms = 30 s while the restore runs, then
  // processes events once more so the final updates reach the widgets.
  static void Esperar(TfrmRestaurar& ADialogo) {
    for (int i = 0; i < 3000 && ADialogo.EmAndamento(); ++i) testes::ProcessarEventos(10);
    testes::ProcessarEventos();
  }

  testes::TPastaTemporaria FPasta;
  std::string FCopia;
};

TEST_F(FrmRestaurar, HistoricoAbreODialogoDaEntradaFocada) {
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  janela.CarregarTarefas();
  // Tab 1 holds the history grid.
  janela.pgcLog->setCurrentIndex(1);
  // The single backup run in SetUp leaves exactly one history row.
  ASSERT_EQ(janela.cdsHistorico->rowCount(), 1);
  janela.gradeHistorico->setCurrentIndex(janela.cdsHistorico->index(0, 1));
  bool aberto = false;
  AoAbrirModal<TfrmRestaurar>([&](TfrmRestaurar* ADialogo) {
    aberto = true;
    EXPECT_TRUE(ADialogo->Banco());
    EXPECT_EQ(ADialogo->lblCopia->text().toStdString(), FCopia);
    // The default target is the source database's name with "_restaurado" appended.
    EXPECT_EQ(ADialogo->edtDestino->text(), QStringLiteral("origem_restaurado"));
    ADialogo->btnCancelar->click();
  });
  // The dialog opens on the focused entry; the callback cancels it so the click returns.
  janela.btnRestaurarCopia->click();
  EXPECT_TRUE(aberto);
}

TEST_F(FrmRestaurar, RestauraNumBancoNovoEPerguntaAntesDeSubstituir) {
  const auto somas = testes::Somas("origem");
  TfrmRestaurar dialogo(FPasta.Caminho(), TAREFA_BANCO, FCopia);
  dialogo.show();
  ASSERT_EQ(dialogo.edtDestino->text(), QStringLiteral("origem_restaurado"));
  // It says which server the database goes to.
  ASSERT_NE(dialogo.lblServidor, nullptr);
  EXPECT_TRUE(dialogo.lblServidor->text().contains(QStringLiteral("@127.0.0.1:")))
      << dialogo.lblServidor->text().toStdString();
  dialogo.btnRestaurar->click();
  // The restore runs in the background: right after the click it is still in progress, and the
  // button reads Cancelar until it ends.
  EXPECT_TRUE(dialogo.EmAndamento());
  EXPECT_EQ(dialogo.btnCancelar->text(), QStringLiteral("Cancelar"));
  Esperar(dialogo);
  // A finished restore leaves the bar at 1000.
  EXPECT_EQ(dialogo.barProgresso->value(), 1000);
  EXPECT_TRUE(
      dialogo.lblRelatorio->text().startsWith("Banco de dados origem_restaurado restaurado"))
      << dialogo.lblRelatorio->text().toStdString();
  EXPECT_FALSE(dialogo.btnRestaurar->isEnabled());
  EXPECT_EQ(dialogo.btnCancelar->text(), QStringLiteral("Fechar"));
  EXPECT_EQ(testes::Somas("origem_restaurado"), somas);
  testes::Capturar(&dialogo, "frmRestaurar");

  // Over the original: the question names it, and No leaves it alone.
  TfrmRestaurar outro(FPasta.Caminho(), TAREFA_BANCO, FCopia);
  outro.show();
  // Pointing the target at the original database must trigger the confirmation.
  outro.edtDestino->setText(QStringLiteral("origem"));
  // A row is added after the copy was made, so its count (1 before, 0 after) shows whether the
  // restore replaced the database.
  TServidorMariaDB::ExecutarSQL("INSERT INTO origem.vazia VALUES (1, 'depois da copia')");
  TMensagem pergunta;
  AoAbrirMensagem(pergunta, QMessageBox::No);
  outro.btnRestaurar->click();
  EXPECT_TRUE(pergunta.Mostrada);
  EXPECT_TRUE(pergunta.Texto.contains("origem")) << pergunta.Texto.toStdString();
  EXPECT_FALSE(outro.EmAndamento());
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT COUNT(*) FROM origem.vazia"), "1");

  // The same TMensagem is armed again, now answering Yes.
  AoAbrirMensagem(pergunta, QMessageBox::Yes);
  outro.btnRestaurar->click();
  Esperar(outro);
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT COUNT(*) FROM origem.vazia"), "0");
}

TEST_F(FrmRestaurar, CancelarNaoDeixaOBancoNovo) {
  TfrmRestaurar dialogo(FPasta.Caminho(), TAREFA_BANCO, FCopia);
  dialogo.show();
  dialogo.edtDestino->setText(QStringLiteral("outro"));
  dialogo.btnRestaurar->click();
  // Cancelling right after starting must also remove the database the restore had begun to create.
  dialogo.btnCancelar->click();
  Esperar(dialogo);
  EXPECT_EQ(dialogo.lblRelatorio->text(), QStringLiteral("Restauração cancelada"));
  // After cancelling, the dialog can restore again.
  EXPECT_TRUE(dialogo.btnRestaurar->isEnabled());
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT COUNT(*) FROM information_schema.SCHEMATA "
                                    "WHERE SCHEMA_NAME = 'outro'"),
            "0");
}

TEST_F(FrmRestaurar, TarefaDeArquivosRestauraNumaPasta) {
  fs::create_directories(FPasta / "docs/sub");
  testes::GravarBytes(FPasta / "docs/sub/nota.txt", "nota");
  // The zip's name, without the extension, becomes the base of the default folder name.
  const std::string zip = FPasta / "copias/DOCS_20261215_230000.zip";
  {
    // The archive is written without a password, since this task has no compactar_senha.
    TEscritorZip escritor(zip, "");
    escritor.AdicionarDiretorio(FPasta / "docs/sub", "sub/");
    escritor.AdicionarArquivo(FPasta / "docs/sub/nota.txt", "sub/nota.txt");
    escritor.Fechar();
  }
  TIniFile tarefas(FPasta / "tarefas.ini");
  tarefas.WriteString(TAREFA_ARQUIVO, "tipo", "Arquivo");
  // The default target is in the user's home, not among the copies.
  const QByteArray casa = qgetenv("HOME");
  fs::create_directories(FPasta / "casa");
  // HOME is changed only around construction, which is when the default target is computed; it is
  // put back before any assertion.
  qputenv("HOME", QByteArray::fromStdString(FPasta / "casa"));
  TfrmRestaurar dialogo(FPasta.Caminho(), TAREFA_ARQUIVO, zip);
  qputenv("HOME", casa);
  dialogo.show();
  EXPECT_FALSE(dialogo.Banco());
  EXPECT_EQ(dialogo.lblServidor, nullptr);
  EXPECT_EQ(
      dialogo.edtDestino->text(),
      QDir::cleanPath(QString::fromStdString(FPasta / "casa/DOCS_20261215_230000_restaurado")));
  // The tooltip carries the full path, and the cursor at 0 keeps the start of it visible in a
  // narrow field.
  EXPECT_EQ(dialogo.edtDestino->toolTip(), dialogo.edtDestino->text());
  EXPECT_EQ(dialogo.edtDestino->cursorPosition(), 0);
  // The height before restoring is compared with the height after the report is shown.
  const int altura = dialogo.height();
  dialogo.btnRestaurar->click();
  Esperar(dialogo);
  EXPECT_EQ(testes::LerBytes(FPasta / "casa/DOCS_20261215_230000_restaurado/sub/nota.txt"), "nota");
  EXPECT_TRUE(dialogo.lblRelatorio->text().startsWith("Pasta "))
      << dialogo.lblRelatorio->text().toStdString();
  EXPECT_TRUE(dialogo.lblRelatorio->text().contains(" restaurada: "));
  // A report that wraps makes the dialog taller rather than squashing it.
  EXPECT_GE(dialogo.height(), altura);
  EXPECT_GE(dialogo.height(), dialogo.layout()->totalHeightForWidth(dialogo.width()));
  testes::Capturar(&dialogo, "frmRestaurar_pasta");
}

// Three runs of a task: the point list shows them newest first with their
// kind, the entry's own chosen; an older point picked restores the tree as
// it was then; a point whose full copy is gone is marked.
TEST_F(FrmRestaurar, TarefaDeArquivosEscolheOPontoNoTempo) {
  const fs::path origem = FPasta / "docs";
  fs::create_directories(origem);
  // The three runs below build a chain in "copias": a full copy followed by two incrementals, each
  // stamped with the given time.
  testes::TGeradorCadeia gerador(origem, FPasta / "copias", "DOCS", false);
  testes::GravarBytes(origem / "apagado.txt", "vai embora");
  testes::GravarBytes(origem / "fixo.txt", "nunca muda");
  testes::GravarBytes(origem / "nota.txt", "v1");
  const auto completa = gerador.Executar(TTipoExecucao::Completa, "20261214_230000");
  testes::GravarBytes(origem / "nota.txt", "versão 2");
  fs::remove(origem / "apagado.txt");
  const auto meio = gerador.Executar(TTipoExecucao::Incremental, "20261215_230000");
  testes::GravarBytes(origem / "nova.txt", "nova");
  gerador.Executar(TTipoExecucao::Incremental, "20261216_230000");
  TIniFile tarefas(FPasta / "tarefas.ini");
  tarefas.WriteString(TAREFA_ARQUIVO, "tipo", "Arquivo");
  tarefas.WriteString(TAREFA_ARQUIVO, "nome_tarefa", "DOCS");

  fs::create_directories(FPasta / "casa");
  const QByteArray casa = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(FPasta / "casa"));
  // Restored when the test ends: the default target follows the point.
  struct TCasa {
    QByteArray Antiga;
    ~TCasa() { qputenv("HOME", Antiga); }
  } casaAntiga{casa};
  // The dialog opens on the middle run.
  TfrmRestaurar dialogo(FPasta.Caminho(), TAREFA_ARQUIVO, meio);
  dialogo.show();
  ASSERT_NE(dialogo.cmbPonto, nullptr);
  // One point per run, newest first, each labelled with its kind.
  ASSERT_EQ(dialogo.cmbPonto->count(), 3);
  EXPECT_EQ(dialogo.cmbPonto->itemText(0), QStringLiteral("16/12/2026 23:00:00  Incremental"));
  EXPECT_EQ(dialogo.cmbPonto->itemText(1), QStringLiteral("15/12/2026 23:00:00  Incremental"));
  EXPECT_EQ(dialogo.cmbPonto->itemText(2), QStringLiteral("14/12/2026 23:00:00  Completa"));
  // The entry the dialog was opened with is preselected.
  EXPECT_EQ(dialogo.cmbPonto->currentIndex(), 1);
  testes::Capturar(&dialogo, "frmRestaurar_ponto");

  // Picking the full copy changes both the copy shown and the target, which takes that copy's time
  // stamp.
  dialogo.cmbPonto->setCurrentIndex(2);
  EXPECT_EQ(dialogo.lblCopia->text().toStdString(), completa.string());
  const std::string destino = dialogo.edtDestino->text().toStdString();
  EXPECT_EQ(fs::path(destino),
            fs::path(FPasta / "casa/DOCS_20261214_230000_restaurado").lexically_normal());
  dialogo.btnRestaurar->click();
  Esperar(dialogo);
  EXPECT_TRUE(dialogo.lblRelatorio->text().contains(" restaurada: "))
      << dialogo.lblRelatorio->text().toStdString();
  // The tree is restored as of the first run: nota.txt is still "v1", apagado.txt is back, and
  // nova.txt does not exist yet.
  EXPECT_EQ(testes::LerBytes(destino + "/nota.txt"), "v1");
  EXPECT_EQ(testes::LerBytes(destino + "/apagado.txt"), "vai embora");
  EXPECT_FALSE(fs::exists(destino + "/nova.txt"));

  // With the full copy removed, only the two incrementals remain as points; each one is marked
  // incomplete, and its tooltip names the missing zip.
  fs::remove(completa);
  TfrmRestaurar semCompleta(FPasta.Caminho(), TAREFA_ARQUIVO, meio);
  ASSERT_EQ(semCompleta.cmbPonto->count(), 2);
  EXPECT_EQ(semCompleta.cmbPonto->itemText(1),
            QStringLiteral("15/12/2026 23:00:00  Incremental  (incompleto)"));
  EXPECT_TRUE(semCompleta.cmbPonto->itemData(1, Qt::ToolTipRole)
                  .toString()
                  .contains(QStringLiteral("Falta DOCS_20261214_230000.zip")));
}

}  // namespace
}  // namespace velmarith
