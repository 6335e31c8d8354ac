// The main window against real tarefas.ini, history.ini and config.ini:
// the task list, the detail and history tabs, removal, the settings check at
// start and the single-instance lock.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Controles.h"
#include "Plataforma/InstanciaUnica.h"
#include "untMain.h"
#include "untManOpcoes.h"
#include "untManTarefa.h"
#include "untManTarefaArquivo.h"

namespace velmarith {
namespace {

using testes::AoAbrirMensagem;
using testes::AoAbrirModal;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TMensagem;

// "identificacao" in lower case is a task like any other; the reserved
// section "IDENTIFICACAO" is not (see the empty-list test).
const char* const TAREFAS =
    "[{D}]\r\n"
    "tipo=Banco de dados\r\n"
    "nome_tarefa=VENDAS\r\n"
    "senha=\xE8\xDA\r\n"
    "dia_semana=;5,1\r\n"
    "[identificacao]\r\n"
    "nome_tarefa=MINUSCULA\r\n"
    "[{F}]\r\n"
    "tipo=Arquivo\r\n"
    "nome_tarefa=DOCUMENTOS\r\n"
    "origem=/srv/a b|\"/srv/c|d\"\r\n"
    "observacao=livre\r\n";

// History keyed as section\index. "{d}" in lower case still counts as an entry of {D}, as the
// listing test shows, while the key with a third part is not an entry and survives clearing. None
// of the destinations exist.
const char* const HISTORICO =
    "[{D}\\0]\r\n"
    "data_hora=14/12/2026 23:30:01\r\n"
    "destino=/srv/copias/vendas_20261214_233000.zip\r\n"
    "tamanho=1,5 MB\r\n"
    "[{F}\\0]\r\n"
    "data_hora=14/12/2026 23:40:00\r\n"
    "[{d}\\1]\r\n"
    "data_hora=15/12/2026 23:30:02\r\n"
    "destino=/srv/copias/vendas_20261215_233000.zip\r\n"
    "tamanho=2 MB\r\n"
    "[{D}\\1\\x]\r\n"
    "data_hora=nao e entrada\r\n";

// Holds both identification and recipients; a config with only identificacao counts as incomplete.
const char* const CONFIG_COMPLETA = "[DADOS]\r\nidentificacao=MATRIZ\r\ndestinatarios=a@x.com\r\n";

class FrmMain : public ::testing::Test {
 protected:
  // Writes the three files before each test, so each test starts from these exact bytes.
  void SetUp() override {
    GravarBytes(FPasta / "tarefas.ini", TAREFAS);
    GravarBytes(FPasta / "history.ini", HISTORICO);
    GravarBytes(FPasta / "config.ini", CONFIG_COMPLETA);
  }
  // AColunas: the first columns only (-1: all).
  std::vector<QStringList> Linhas(QStandardItemModel* ATabela, int AColunas = -1) const {
    std::vector<QStringList> linhas;
    // A negative AColunas reads every column; item() must exist for each cell read, or the text()
    // call dereferences null.
    const int colunasLidas = AColunas < 0 ? ATabela->columnCount() : AColunas;
    for (int i = 0; i < ATabela->rowCount(); ++i) {
      QStringList colunas;
      for (int j = 0; j < colunasLidas; ++j) colunas << ATabela->item(i, j)->text();
      linhas.push_back(colunas);
    }
    return linhas;
  }
  testes::TPastaTemporaria FPasta;
};

TEST_F(FrmMain, ListaTarefasEMostraODetalheDaQueTemFoco) {
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  testes::ProcessarEventos();
  // The window title is built from the identification in config.ini.
  EXPECT_EQ(janela.windowTitle(), "MATRIZ - Backup - Velmarith");
  // Rows keep the file's section order, the lower-case identificacao included; the second column
  // holds the section id.
  EXPECT_EQ(Linhas(janela.cdsDados, 2),
            (std::vector<QStringList>{
                {"VENDAS", "{D}"}, {"MINUSCULA", "identificacao"}, {"DOCUMENTOS", "{F}"}}));
  // Focus starts on the first row.
  EXPECT_EQ(janela.IdFocado(), "{D}");
  // The password only as set, never its stored form; days one per line,
  // Monday first. The Id column is hidden.
  EXPECT_EQ(Linhas(janela.cdsDetalhe),
            (std::vector<QStringList>{{"Tipo", "Banco de dados"},
                                      {"Nome da tarefa", "VENDAS"},
                                      {"Senha", "(definida)"},
                                      {"Dia da semana", "Segunda-feira\r\nSexta-feira"}}));
  EXPECT_TRUE(janela.gradeTarefas->isColumnHidden(1));
  // Two history rows for {D}: its own entry and the "{d}" one.
  EXPECT_EQ(janela.cdsHistorico->rowCount(), 2);
  testes::Capturar(&janela, "frmMain");

  // Row 2 is {F}: each "|" of the origin, the quoted one included, becomes a line break and the
  // quotes stay; observacao shows with an empty label.
  janela.FocarLinha(2);
  EXPECT_EQ(Linhas(janela.cdsDetalhe),
            (std::vector<QStringList>{{"Tipo", "Arquivo"},
                                      {"Nome da tarefa", "DOCUMENTOS"},
                                      {"Origem", "/srv/a b\r\n\"/srv/c\r\nd\""},
                                      {"", "livre"}}));
  janela.pgcLog->setCurrentIndex(1);
  testes::Capturar(&janela, "frmMain_historico_vazio");

  // F5, wherever the focus is, reads the focused task's detail again.
  {
    TIniFile ini(FPasta / "tarefas.ini");
    ini.WriteString("{F}", "destino", "/srv/novo");
  }
  janela.activateWindow();
  janela.gradeHistorico->setFocus();
  QTest::keyClick(janela.gradeHistorico, Qt::Key_F5);
  // The new destino key takes the detail from four rows to five, which shows that F5 pressed on
  // the history grid reached the window.
  EXPECT_EQ(janela.cdsDetalhe->rowCount(), 5);
}

// Newest first; copies that are gone are marked and not offered for
// restore.
TEST_F(FrmMain, HistoricoMaisNovoPrimeiroSemRestaurarCopiaApagadaELimpoNoArquivo) {
  TfrmMain janela(FPasta.Caminho());
  // CarregarTarefas fills the models without showing the window.
  janela.CarregarTarefas();
  EXPECT_EQ(Linhas(janela.cdsHistorico),
            (std::vector<QStringList>{
                {"15/12/2026 23:30:02", "/srv/copias/vendas_20261215_233000.zip (não existe mais)",
                 "2 MB"},
                {"14/12/2026 23:30:01", "/srv/copias/vendas_20261214_233000.zip (não existe mais)",
                 "1,5 MB"}}));
  // Both restore buttons stay disabled because every listed copy is gone.
  EXPECT_FALSE(janela.btnRestaurar->isEnabled());
  EXPECT_FALSE(janela.btnRestaurarCopia->isEnabled());
  EXPECT_EQ(janela.menuHistorico->actions().front()->text(), "Atualizar");
  janela.pgcLog->setCurrentIndex(1);
  janela.show();
  testes::ProcessarEventos();
  testes::Capturar(&janela, "frmMain_historico");

  // Clearing removes only the focused task's entries, the "{d}" one included; {F}'s entry and the
  // key with a third part stay.
  janela.btnLimparHistorico->trigger();
  EXPECT_EQ(janela.cdsHistorico->rowCount(), 0);
  EXPECT_EQ(LerBytes(FPasta / "history.ini"),
            "[{F}\\0]\r\n"
            "data_hora=14/12/2026 23:40:00\r\n"
            "[{D}\\1\\x]\r\n"
            "data_hora=nao e entrada\r\n");
  EXPECT_EQ(janela.cdsDados->rowCount(), 3);  // the task stays
}

// A file task's entries name the kind of their run under their date; an
// entry an older version wrote, without it, shows its date alone.
TEST_F(FrmMain, HistoricoDeTarefaDeArquivosMostraOTipoDeCadaExecucao) {
  // The destination folder is created below, so these entries are not marked as gone.
  const std::string copias = FPasta / "copias";
  GravarBytes(FPasta / "history.ini",
              "[{F}\\0]\r\ndata_hora=13/12/2026 22:00:00\r\ndestino=" + copias +
                  "\r\ntamanho=120 MB\r\n"
                  "[{F}\\1]\r\ndata_hora=14/12/2026 22:00:00\r\ndestino=" +
                  copias + "\r\ntamanho=121 MB\r\ntipo_execucao=Completa\r\n" +
                  "[{F}\\2]\r\ndata_hora=15/12/2026 22:00:00\r\ndestino=" + copias +
                  "\r\ntamanho=12 KB\r\ntipo_execucao=Incremental\r\n" +
                  "[{F}\\3]\r\ndata_hora=16/12/2026 22:00:00\r\ndestino=" + copias +
                  "\r\ntamanho=30 KB\r\ntipo_execucao=Diferencial\r\n");
  std::filesystem::create_directories(copias);
  TfrmMain janela(FPasta.Caminho());
  janela.CarregarTarefas();
  janela.FocarLinha(2);
  ASSERT_EQ(janela.IdFocado(), "{F}");
  // Only the first column is read: the date, with the run kind on a second line when tipo_execucao
  // is present.
  EXPECT_EQ(Linhas(janela.cdsHistorico, 1),
            (std::vector<QStringList>{{"16/12/2026 22:00:00\nDiferencial"},
                                      {"15/12/2026 22:00:00\nIncremental"},
                                      {"14/12/2026 22:00:00\nCompleta"},
                                      {"13/12/2026 22:00:00"}}));
  janela.pgcLog->setCurrentIndex(1);
  janela.show();
  testes::ProcessarEventos();
  testes::Capturar(&janela, "frmMain_historico_execucao");
}

TEST_F(FrmMain, RemocaoPerguntaEApagaATarefaComSeuHistorico) {
  TfrmMain janela(FPasta.Caminho());
  janela.CarregarTarefas();

  TMensagem pergunta;
  // Without an explicit answer the box takes its default, "Não", and nothing is removed.
  AoAbrirMensagem(pergunta);  // the default button: "Não"
  janela.btnRemover->click();
  EXPECT_EQ(pergunta.Texto, "Deseja remover a tarefa selecionada?");
  EXPECT_EQ(pergunta.Titulo, "Aviso");
  EXPECT_EQ(pergunta.Icone, QMessageBox::Question);
  // Answering No leaves tarefas.ini byte for byte as written.
  EXPECT_EQ(LerBytes(FPasta / "tarefas.ini"), TAREFAS);

  AoAbrirMensagem(pergunta, QMessageBox::Yes);
  janela.btnRemover->click();
  const std::string tarefas = LerBytes(FPasta / "tarefas.ini");
  EXPECT_EQ(tarefas.find("[{D}]"), std::string::npos);
  EXPECT_NE(tarefas.find("[{F}]"), std::string::npos);
  // The task's history entries go with it, both case spellings, and the other lines stay.
  EXPECT_EQ(LerBytes(FPasta / "history.ini"),
            "[{F}\\0]\r\n"
            "data_hora=14/12/2026 23:40:00\r\n"
            "[{D}\\1\\x]\r\n"
            "data_hora=nao e entrada\r\n");
  // Focus moves to the row that takes the removed task's place.
  EXPECT_EQ(janela.IdFocado(), "identificacao");
  EXPECT_EQ(janela.cdsDetalhe->item(0, 1)->text(), "MINUSCULA");
}

TEST_F(FrmMain, ComandosEmListaVaziaDaoSuasMensagens) {
  // Only the reserved section, so the list is empty.
  GravarBytes(FPasta / "tarefas.ini", "[IDENTIFICACAO]\r\nnome_tarefa=RESERVADA\r\n");
  TfrmMain janela(FPasta.Caminho());
  janela.CarregarTarefas();
  EXPECT_EQ(janela.cdsDados->rowCount(), 0);
  struct Caso {
    QToolButton* Botao;
    const char* Mensagem;
  };
  for (const Caso& caso :
       {Caso{janela.btnEditar, "Não há tarefa selecionada para realizar a edição."},
        Caso{janela.btnRemover, "Não há tarefa selecionada para remover."}}) {
    TMensagem mensagem;
    AoAbrirMensagem(mensagem);
    caso.Botao->click();
    EXPECT_EQ(mensagem.Texto, QString::fromUtf8(caso.Mensagem));
    EXPECT_EQ(mensagem.Titulo, caso.Botao->text());  // the box is titled by its action
    EXPECT_EQ(mensagem.Icone, QMessageBox::Critical);
  }
  janela.btnLimparHistorico->trigger();
  // Clearing with no task focused leaves history.ini untouched.
  EXPECT_EQ(LerBytes(FPasta / "history.ini"), HISTORICO);
  QTest::keyClick(&janela, Qt::Key_F5);
  // F5 on the empty list leaves the detail empty.
  EXPECT_EQ(janela.cdsDetalhe->rowCount(), 0);
  janela.show();
  testes::ProcessarEventos();
  testes::Capturar(&janela, "frmMain_vazio");
}

TEST_F(FrmMain, TarefaNovaRecarregaEFocaAUltimaLinhaMesmoCancelada) {
  TfrmMain janela(FPasta.Caminho());
  janela.CarregarTarefas();
  // The new-task editor is cancelled; focus still moves to the last row and the file is unchanged.
  AoAbrirModal<TfrmManTarefa>([](TfrmManTarefa* AEditor) { AEditor->btnCancelar->click(); });
  janela.btnNovaTarefaBancoDados->trigger();
  EXPECT_EQ(janela.LinhaFocada(), 2);
  EXPECT_EQ(LerBytes(FPasta / "tarefas.ini"), TAREFAS);

  // Editing keeps the focused position.
  janela.FocarLinha(1);
  std::string secao;
  AoAbrirModal<TfrmManTarefa>([&secao](TfrmManTarefa* AEditor) {
    // The section is read before cancelling, while the editor is still open.
    secao = AEditor->Secao();
    AEditor->btnCancelar->click();
  });
  janela.btnEditar->click();
  EXPECT_EQ(secao, "identificacao");
  // Editing keeps the row that had focus.
  EXPECT_EQ(janela.LinhaFocada(), 1);
}

// The list answers the keyboard and the mouse: Enter and a double click
// open the focused task's editor, Delete asks and removes, and the context
// menu holds Editar, Executar agora, Excluir and Histórico.
TEST_F(FrmMain, ListaRespondeAoTecladoEAoMenuDeContexto) {
  TfrmMain janela(FPasta.Caminho());
  janela.show();
  testes::ProcessarEventos();
  janela.FocarLinha(2);
  janela.gradeTarefas->setFocus();
  const auto cancelar = [](QDialog* ADialogo) { ADialogo->reject(); };
  // Both the main Return key and the keypad Enter open the editor.
  for (const Qt::Key tecla : {Qt::Key_Return, Qt::Key_Enter}) {
    bool aberto = false;
    AoAbrirModal<TfrmManTarefaArquivo>([&](TfrmManTarefaArquivo* E) {
      aberto = true;
      cancelar(E);
    });
    QTest::keyClick(janela.gradeTarefas, tecla);
    EXPECT_TRUE(aberto) << tecla;
  }
  bool aberto = false;
  AoAbrirModal<TfrmManTarefa>([&](TfrmManTarefa* E) {
    aberto = true;
    cancelar(E);
  });
  // Row 0 is {D}, a database task, so the double click must open TfrmManTarefa.
  const QRect celula = janela.gradeTarefas->visualRect(janela.cdsDados->index(0, 0));
  // The view takes a double click on the row its press landed on.
  QTest::mouseClick(janela.gradeTarefas->viewport(), Qt::LeftButton, {}, celula.center());
  QTest::mouseDClick(janela.gradeTarefas->viewport(), Qt::LeftButton, {}, celula.center());
  EXPECT_TRUE(aberto);
  EXPECT_EQ(janela.LinhaFocada(), 0);

  QStringList itens;
  for (QAction* acao : janela.menuTarefa->actions())
    if (!acao->isSeparator()) itens << acao->text();
  // Separators are skipped; the menu also holds "Cancelar execução" between Executar agora and
  // Excluir.
  EXPECT_EQ(itens,
            (QStringList{"Editar", "Executar agora", "Cancelar execução", "Excluir", "Histórico"}));
  // The last action, Histórico, switches pgcLog to its history tab.
  janela.menuTarefa->actions().last()->trigger();
  EXPECT_EQ(janela.pgcLog->currentIndex(), 1);

  janela.gradeTarefas->setFocus();
  TMensagem pergunta;
  AoAbrirMensagem(pergunta, QMessageBox::Yes);
  // Delete acts on the focused row 0; after the Yes answer {D} is gone and two rows remain.
  QTest::keyClick(janela.gradeTarefas, Qt::Key_Delete);
  EXPECT_EQ(pergunta.Texto, "Deseja remover a tarefa selecionada?");
  EXPECT_EQ(LerBytes(FPasta / "tarefas.ini").find("[{D}]"), std::string::npos);
  EXPECT_EQ(janela.cdsDados->rowCount(), 2);
}

// "Arquivo" tasks open in the file task editor; any other type, even an
// unknown one, in the database task editor.
TEST_F(FrmMain, CadaTarefaAbreNoEditorDoSeuTipo) {
  // "arquivo" in lower case does not count as "Arquivo", so row 3 must open in the database
  // editor.
  GravarBytes(FPasta / "tarefas.ini", std::string(TAREFAS) + "[{X}]\r\ntipo=arquivo\r\n");
  TfrmMain janela(FPasta.Caminho());
  janela.CarregarTarefas();
  const auto cancelar = [](QDialog* ADialogo) { ADialogo->reject(); };
  for (const auto& [linha, arquivo] :
       {std::pair{0, false}, std::pair{2, true}, std::pair{3, false}}) {
    janela.FocarLinha(linha);
    if (arquivo)
      AoAbrirModal<TfrmManTarefaArquivo>(cancelar);
    else
      AoAbrirModal<TfrmManTarefa>(cancelar);
    janela.btnEditar->click();
    EXPECT_EQ(janela.LinhaFocada(), linha);
  }
  // A new file task, even cancelled, leaves focus on the last row.
  AoAbrirModal<TfrmManTarefaArquivo>(cancelar);
  janela.btnNovaTarefaArquivos->trigger();
  EXPECT_EQ(janela.LinhaFocada(), 3);
}

// Incomplete settings open the options dialog: at start, cancelling it ends
// the program; from "Opções", the check brings the dialog up once more and
// the second cancel ends it.
TEST_F(FrmMain, ConfiguracaoIncompletaEncerraOProgramaQuandoAsOpcoesSaoCanceladas) {
  const std::string incompleta = "[DADOS]\r\nidentificacao=MATRIZ\r\n";
  struct Caso {
    bool PelaOpcoes;
    int Dialogos;
  };
  // From "Opções" the program starts with a complete config, so only one dialog follows later; at
  // start a single cancel ends it.
  for (const Caso caso : {Caso{false, 1}, Caso{true, 2}}) {
    GravarBytes(FPasta / "config.ini", caso.PelaOpcoes ? CONFIG_COMPLETA : incompleta.c_str());
    TfrmMain janela(FPasta.Caminho());
    QSignalSpy encerrado(&janela, &TfrmMain::ProgramaEncerrado);
    int abertos = 0;
    // A std::function, so the handler can arm itself again: each cancel registers the next handler
    // until the case's dialog count is reached.
    std::function<void(TfrmManOpcoes*)> cancelar = [&](TfrmManOpcoes* AOpcoes) {
      if (++abertos == 1) testes::Capturar(AOpcoes, "frmManOpcoes");
      AOpcoes->btnCancelar->click();
      if (abertos < caso.Dialogos) AoAbrirModal<TfrmManOpcoes>(cancelar);
    };
    if (!caso.PelaOpcoes) AoAbrirModal<TfrmManOpcoes>(cancelar);
    janela.show();
    testes::ProcessarEventos();
    if (caso.PelaOpcoes) {
      EXPECT_FALSE(janela.Encerrado());
      // The config becomes incomplete after start, so the check made by "Opções" fails.
      GravarBytes(FPasta / "config.ini", incompleta);
      AoAbrirModal<TfrmManOpcoes>(cancelar);
      janela.btnOpcoes->click();
    }
    EXPECT_EQ(abertos, caso.Dialogos);
    EXPECT_TRUE(janela.Encerrado());
    EXPECT_EQ(encerrado.count(), 1);
    EXPECT_FALSE(janela.isVisible());
    // Cancelling never writes config.ini.
    EXPECT_EQ(LerBytes(FPasta / "config.ini"), incompleta);
  }
}

TEST_F(FrmMain, OpcoesConfirmadasDeixamOProgramaSeguir) {
  // An empty config makes the options dialog open by itself at start.
  GravarBytes(FPasta / "config.ini", "");
  TfrmMain janela(FPasta.Caminho());
  AoAbrirModal<TfrmManOpcoes>([](TfrmManOpcoes* AOpcoes) {
    // It says why it opened by itself.
    EXPECT_TRUE(AOpcoes->lblMotivo->isVisible());
    EXPECT_TRUE(AOpcoes->lblMotivo->text().startsWith("Antes de começar"));
    testes::Digitar(AOpcoes->edtIdentificacaoGeral, "filial");
    AOpcoes->edtDestinatarios->setPlainText("a@x.com");
    AOpcoes->btnConfirmar->click();
  });
  janela.show();
  testes::ProcessarEventos();
  EXPECT_FALSE(janela.Encerrado());
  EXPECT_TRUE(janela.isVisible());
  // The title shows the identification as soon as it is confirmed.
  EXPECT_EQ(janela.windowTitle(), "FILIAL - Backup - Velmarith");
}

TEST(InstanciaUnica, SegundaExecucaoEhRecusadaComOAviso) {
  testes::TPastaTemporaria pasta;
  // Held in a unique_ptr so that reset can release the lock in the middle of the test.
  auto primeira =
      std::make_unique<plataforma::TInstanciaUnica>("Velmarith.Backup", pasta.Caminho());
  ASSERT_TRUE(primeira->Adquirida());
  // An acquired instance passes without any message.
  EXPECT_TRUE(InstanciaLiberada(*primeira));

  plataforma::TInstanciaUnica segunda("Velmarith.Backup", pasta.Caminho());
  EXPECT_FALSE(segunda.Adquirida());
  TMensagem aviso;
  AoAbrirMensagem(aviso);
  // The refused instance shows the warning captured by AoAbrirMensagem.
  EXPECT_FALSE(InstanciaLiberada(segunda));
  EXPECT_EQ(aviso.Texto, "O sistema já está em execução.");
  EXPECT_EQ(aviso.Titulo, "Aviso");
  EXPECT_EQ(aviso.Icone, QMessageBox::Critical);

  primeira.reset();  // the first instance ends: the next start runs
  plataforma::TInstanciaUnica terceira("Velmarith.Backup", pasta.Caminho());
  EXPECT_TRUE(terceira.Adquirida());
}

// In a small window the value and destination columns keep a readable
// width (a scroll bar shows the rest) instead of shrinking to one letter.
TEST_F(FrmMain, ColumnsKeepAReadableWidthInASmallWindow) {
  TfrmMain janela(FPasta.Caminho());
  // A window small enough that the grids would otherwise squeeze their columns.
  janela.resize(700, 450);
  janela.show();
  testes::ProcessarEventos();
  // The value column keeps at least 120 pixels.
  EXPECT_GE(janela.gradeDetalhe->columnWidth(1), 120);
  janela.pgcLog->setCurrentIndex(1);
  testes::ProcessarEventos();
  // The destination column on the history tab keeps the same minimum.
  EXPECT_GE(janela.gradeHistorico->columnWidth(1), 120);
  testes::Capturar(&janela, "frmMain_700x450");
}

}  // namespace
}  // namespace velmarith
