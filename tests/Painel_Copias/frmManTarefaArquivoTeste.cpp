// The file task editor, driven through its widgets and real file dialogs
// against a real tarefas.ini.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "AbaEventosTarefa.h"
#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Comum/IniFile.h"
#include "Comum/ListaTexto.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "Controles.h"
#include "QuadroAgendamento.h"
#include "QuadroExecucao.h"
#include "QuadroRetencao.h"
#include "untManTarefaArquivo.h"

namespace velmarith {
namespace {

using testes::AoAbrirMensagem;
using testes::AoAbrirModal;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TMensagem;

// Answers the next file dialog by typing one full path into its name box.
void Digitar(const QString& ACaminho) {
  AoAbrirModal<QFileDialog>([ACaminho](QFileDialog* ADialogo) {
    ADialogo->selectFile(ACaminho);
    static_cast<QDialog*>(ADialogo)->accept();  // QFileDialog's own checks run
  });
}

// Answers the next file dialog by selecting these entries in its list, as a
// user would click them; ADevolvidos receives what the dialog hands back.
void Escolher(const QStringList& ACaminhos, QStringList* ADevolvidos = nullptr) {
  AoAbrirModal<QFileDialog>([ACaminhos, ADevolvidos](QFileDialog* ADialogo) {
    const QString pasta = QFileInfo(ACaminhos.front()).absolutePath();
    ADialogo->setDirectory(pasta);
    auto* modelo = ADialogo->findChild<QFileSystemModel*>();
    auto* lista = ADialogo->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(modelo != nullptr && lista != nullptr);
    // The folder is read in the background: wait until its entries are in,
    // then click them in the given order.
    const auto linha = [&](const QString& ACaminho) {
      const QModelIndex raiz = lista->rootIndex();
      for (int i = 0; i < modelo->rowCount(raiz); ++i) {
        const QModelIndex entrada = modelo->index(i, 0, raiz);
        if (modelo->filePath(entrada) == ACaminho) return entrada;
      }
      return QModelIndex();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return std::all_of(ACaminhos.begin(), ACaminhos.end(),
                         [&](const QString& C) { return linha(C).isValid(); });
    }));
    lista->clearSelection();
    for (const QString& caminho : ACaminhos) {
      lista->selectionModel()->select(linha(caminho),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (ADevolvidos != nullptr) {
      QObject::connect(ADialogo, &QFileDialog::filesSelected,
                       [ADevolvidos](const QStringList& AArquivos) { *ADevolvidos = AArquivos; });
    }
    static_cast<QDialog*>(ADialogo)->accept();  // QFileDialog's own checks run
  });
}

class FrmManTarefaArquivo : public ::testing::Test {
 protected:
  std::string Arquivo() const { return FPasta / "tarefas.ini"; }
  // A real file or folder under the test's folder.
  QString Criar(const std::string& ANome, bool ADiretorio = false) {
    const std::string caminho = FPasta / ANome;
    if (ADiretorio)
      std::filesystem::create_directories(caminho);
    else
      GravarBytes(caminho, "x");
    return QString::fromStdString(caminho);
  }
  testes::TPastaTemporaria FPasta;
};

// Paths with blanks are stored bare; with "|" or a double quote, quoted; a
// new editor reads them back unchanged.
TEST_F(FrmManTarefaArquivo, OrigensGravadasComoTextoDeListaEVoltamIguais) {
  const QStringList fontes = {Criar("com brancos", true), Criar("barra|no meio"),
                              Criar("aspas \"duplas\""), Criar("simples.txt")};
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  std::string secao;
  AoAbrirModal<TfrmManTarefaArquivo>([&](TfrmManTarefaArquivo* E) {
    secao = E->Secao();
    testes::Digitar(E->edtNomeTarefa, "documentos");
    Escolher({fontes[0]});
    E->Diretrios1->trigger();
    Escolher({fontes[1], fontes[2], fontes[3]});
    E->Arquivos1->trigger();
    E->quadro->edtDiasSemana[6]->setChecked(true);
    E->quadro->edtDestino->setText("/srv/copias");
    testes::Capturar(E, "frmManTarefaArquivo_dados");
    E->btnConfirmar->click();
  });
  editor.Executar("");

  const std::string p = FPasta.Caminho();
  const std::string origem = p + "com brancos|\"" + p + "barra|no meio\"|\"" + p +
                             "aspas \"\"duplas\"\"\"|" + p + "simples.txt";
  const std::string esperado = "[" + secao + "]\r\n" +
                               "tipo=Arquivo\r\n"
                               "nome_tarefa=DOCUMENTOS\r\n"
                               "origem=" +
                               origem + "\r\n" +
                               "eventos_pre_backup=\r\n"
                               "eventos_pos_backup=\r\n"
                               "dia_semana=;6\r\n"
                               "horario=00:00\r\n"
                               "destino=/srv/copias\r\n"
                               "manter=0\r\n"
                               "compactar=N\xE3o\r\n"
                               "compactar_senha=\r\n"
                               "utilizar_marca_tempo=Sim\r\n"
                               "compactar_criptografia=Tradicional\r\n"
                               "verificar_conteudo=N\xE3o\r\n"
                               "email_sucesso=N\xE3o\r\n"
                               "recuperar_perdidas=N\xE3o\r\n";
  EXPECT_EQ(LerBytes(Arquivo()), esperado);

  TfrmManTarefaArquivo outro(FPasta.Caminho());
  outro.Carregar(secao);
  std::vector<std::string> lidas;
  for (const QString& fonte : fontes) lidas.push_back(fonte.toStdString());
  EXPECT_EQ(outro.Origem(), lidas);
}

// The kind of run: Completa leaves the full-run settings off; Incremental
// and Diferencial need the time stamps, and a task left without them is
// refused on the Execução tab. What was chosen is written after the other
// keys and comes back into the controls.
TEST_F(FrmManTarefaArquivo, TipoDeExecucaoGravadoComSeusEstadosERecusaSemMarcasDeTempo) {
  const QString fonte = Criar("fonte", true);
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  const std::string secao = TvmUtil::CreateGuid();
  editor.Carregar(secao);
  editor.show();
  testes::Digitar(editor.edtNomeTarefa, "docs");
  Escolher({fonte});
  editor.AdicionarDiretorio();
  editor.quadro->edtDiasSemana[1]->setChecked(true);
  editor.quadro->edtDestino->setText("/srv/copias");
  TQuadroExecucao* x = editor.quadroExecucao;
  EXPECT_TRUE(x->rdbCompleta->isChecked());
  EXPECT_FALSE(x->gpbCompleta->isEnabled());
  x->rdbIncremental->click();
  EXPECT_TRUE(x->gpbCompleta->isEnabled());
  x->edtCompletaACada->setValue(7);
  x->edtCompletaDias[0]->setChecked(true);
  x->edtCompletaDias[6]->setChecked(true);
  editor.pgcPrincipal->setCurrentWidget(x);
  testes::Capturar(&editor, "frmManTarefaArquivo_execucao");

  // Without time stamps only Completa can be picked; the kind already
  // chosen stays and is refused with the reason.
  editor.pgcPrincipal->setCurrentIndex(0);
  editor.quadro->chkUtilizarMarcaTempo->click();
  EXPECT_TRUE(x->rdbIncremental->isEnabled());
  EXPECT_FALSE(x->rdbDiferencial->isEnabled());
  EXPECT_TRUE(x->rdbCompleta->isEnabled());
  TMensagem mensagem;
  AoAbrirMensagem(mensagem);
  editor.btnConfirmar->click();
  EXPECT_TRUE(mensagem.Texto.startsWith(
      QStringLiteral("Execução incremental ou diferencial exige \"Criar backups separados "
                     "utilizando marcas de tempo\": cada execução é uma cópia própria da "
                     "cadeia")))
      << mensagem.Texto.toStdString();
  EXPECT_EQ(editor.pgcPrincipal->currentWidget(), x);
  EXPECT_EQ(editor.focusWidget(), x->rdbIncremental);
  EXPECT_EQ(LerBytes(Arquivo()), "");

  editor.quadro->chkUtilizarMarcaTempo->click();
  EXPECT_TRUE(x->rdbDiferencial->isEnabled());
  editor.btnConfirmar->click();
  const std::string gravado = LerBytes(Arquivo());
  EXPECT_TRUE(
      gravado.ends_with("recuperar_perdidas=N\xE3o\r\n"
                        "tipo_execucao=Incremental\r\n"
                        "completa_a_cada=7\r\n"
                        "completa_dias=;0,6\r\n"))
      << gravado;

  TfrmManTarefaArquivo outro(FPasta.Caminho());
  outro.Carregar(secao);
  outro.show();
  EXPECT_TRUE(outro.quadroExecucao->rdbIncremental->isChecked());
  EXPECT_EQ(outro.quadroExecucao->edtCompletaACada->value(), 7);
  EXPECT_TRUE(outro.quadroExecucao->edtCompletaDias[6]->isChecked());
  EXPECT_FALSE(outro.quadroExecucao->edtCompletaDias[1]->isChecked());
  EXPECT_FALSE(outro.Alterado());
  // Back to Completa: the keys stay in the section, now saying so.
  outro.quadroExecucao->rdbCompleta->click();
  EXPECT_FALSE(outro.quadroExecucao->gpbCompleta->isEnabled());
  outro.btnConfirmar->click();
  EXPECT_NE(LerBytes(Arquivo()).find("tipo_execucao=Completa\r\ncompleta_a_cada=7\r\n"),
            std::string::npos);
}

// Counts edited by hand beyond what the boxes hold show clamped, with a
// note in red, and are written as shown.
TEST_F(FrmManTarefaArquivo, ContagensForaDasCaixasAparecemComoGravadas) {
  GravarBytes(Arquivo(),
              "[{H}]\r\ntipo=Arquivo\r\nnome_tarefa=H\r\norigem=/srv\r\ndia_semana=;1\r\n"
              "destino=/d\r\ntipo_execucao=Diferencial\r\ncompleta_a_cada=5000\r\n"
              "reter_semanais=-2\r\n");
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  editor.Carregar("{H}");
  editor.show();
  TQuadroExecucao* x = editor.quadroExecucao;
  TQuadroRetencao* r = editor.quadro->quadroRetencao;
  EXPECT_EQ(x->edtCompletaACada->value(), 1000);
  EXPECT_TRUE(x->lblCompletaACada->text().contains(QStringLiteral("O arquivo traz 5000")))
      << x->lblCompletaACada->text().toStdString();
  EXPECT_EQ(r->edtReterSemanais->value(), 0);
  EXPECT_TRUE(r->lblRetencao->text().startsWith(QStringLiteral("O arquivo traz um valor fora")));
  editor.pgcPrincipal->setCurrentWidget(x);
  testes::Capturar(&editor, "frmManTarefaArquivo_execucao_fora_das_caixas");
  EXPECT_NO_THROW(editor.Confirmar());
  const std::string gravado = LerBytes(Arquivo());
  EXPECT_NE(gravado.find("completa_a_cada=1000\r\n"), std::string::npos) << gravado;
  EXPECT_NE(gravado.find("reter_semanais=0\r\n"), std::string::npos) << gravado;

  TfrmManTarefaArquivo outro(FPasta.Caminho());
  outro.Carregar("{H}");
  EXPECT_EQ(outro.quadroExecucao->lblCompletaACada->styleSheet(), "");
  EXPECT_EQ(outro.quadro->quadroRetencao->lblRetencao->styleSheet(), "");
}

TEST_F(FrmManTarefaArquivo, TresArquivosEscolhidosDeUmaVezDaoTresLinhasNaOrdemDoDialogo) {
  const QStringList arquivos = {Criar("c.txt"), Criar("a.txt"), Criar("b.txt")};
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  QStringList devolvidos;
  Escolher(arquivos, &devolvidos);
  editor.AdicionarArquivos();
  ASSERT_EQ(devolvidos.size(), 3);
  std::vector<std::string> esperadas;
  for (const QString& arquivo : devolvidos) esperadas.push_back(arquivo.toStdString());
  EXPECT_EQ(editor.Origem(), esperadas);
  EXPECT_EQ(editor.gradeOrigem->currentIndex().row(), 0);

  // A cancelled dialog adds nothing; the row button deletes its own row.
  AoAbrirModal<QFileDialog>([](QFileDialog* D) { D->reject(); });
  editor.AdicionarArquivos();
  EXPECT_EQ(editor.Origem().size(), 3u);
  auto* excluir =
      qobject_cast<QToolButton*>(editor.gradeOrigem->indexWidget(editor.cdsDados->index(1, 1)));
  ASSERT_NE(excluir, nullptr);
  excluir->click();
  EXPECT_EQ(editor.Origem(), (std::vector<std::string>{esperadas[0], esperadas[2]}));
}

// "Executar" keeps the full path, "Finalizar" the file name only; a path
// with a comma is quoted so that the service runs that very file.
TEST_F(FrmManTarefaArquivo, EventosDeProgramaGuardamCaminhoOuNomeDoArquivo) {
  Criar("scripts, antigos", true);
  const QString script = Criar("scripts, antigos/antes");
  const QString programa = Criar("programa.exe");
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  TQuadroEventos* pre = editor.gpbEventosPreBackup;
  TQuadroEventos* pos = editor.gpbEventosPosBackup;

  QStringList filtros;
  AoAbrirModal<QFileDialog>([&](QFileDialog* D) {
    filtros = D->nameFilters();
    EXPECT_EQ(D->selectedNameFilter(), "(*.bat)");
    D->selectFile(script);  // typed into the file name box
    static_cast<QDialog*>(D)->accept();
  });
  pre->btnExecutar->trigger();
  Digitar(programa);
  pre->btnFinalizar->trigger();
  Digitar(programa);
  pos->btnFinalizar->trigger();
  AoAbrirModal<QFileDialog>([](QFileDialog* D) { D->reject(); });
  pos->btnExecutar->trigger();  // cancelled: nothing added

  EXPECT_EQ(filtros, (QStringList{"(*.bat)", "(*.exe)", "(*.cmd)", "Programas e scripts (*)"}));
  EXPECT_EQ(pre->Eventos(), (std::vector<std::string>{"EXEC,\"" + script.toStdString() + "\"",
                                                      "TERMINATE,programa.exe"}));
  EXPECT_EQ(pos->Eventos(), std::vector<std::string>{"TERMINATE,programa.exe"});
  EXPECT_EQ(pre->grade->currentIndex().row(), 1);  // the last row added

  editor.edtNomeTarefa->setText("EVENTOS");
  Digitar(programa);
  editor.AdicionarArquivos();
  editor.quadro->edtDiasSemana[0]->setChecked(true);
  editor.quadro->edtDestino->setText("/d");
  editor.Confirmar();
  const TIniFile ini(Arquivo());
  const std::string armazenado = ini.ReadString(editor.Secao(), "eventos_pre_backup", "");
  EXPECT_EQ(LerListaTexto(armazenado), pre->Eventos());
  // What the service takes as the argument of the first event.
  EXPECT_EQ(LerListaTexto(LerListaTexto(armazenado)[0], ',')[1], script.toStdString());
}

TEST_F(FrmManTarefaArquivo, RemoverTiraALinhaEmFocoEEmListaVaziaNaoMudaNada) {
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  TQuadroEventos* pos = editor.gpbEventosPosBackup;
  TMensagem mensagem;
  AoAbrirMensagem(mensagem);
  pos->btnRemover->click();
  EXPECT_TRUE(mensagem.Mostrada);
  EXPECT_EQ(mensagem.Icone, QMessageBox::Critical);
  EXPECT_TRUE(pos->Eventos().empty());

  pos->CarregarEventos({"TERMINATE,a", "TERMINATE,b", "TERMINATE,c"});
  pos->grade->setCurrentIndex(pos->cdsEventos->index(1, 0));
  pos->btnRemover->click();
  EXPECT_EQ(pos->Eventos(), (std::vector<std::string>{"TERMINATE,a", "TERMINATE,c"}));
  EXPECT_TRUE(editor.gpbEventosPreBackup->Eventos().empty());
}

// Each step completes one more check: every problem left is listed in one
// box, the focus on the first one's control; nothing is written.
TEST_F(FrmManTarefaArquivo, TodosOsProblemasDeUmaVezComOFocoNoPrimeiro) {
  const QString fonte = Criar("fonte.txt");
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  editor.show();
  const QString cabeca = QStringLiteral("Corrija antes de confirmar:\n");
  const QString origem = QStringLiteral("• Nenhum arquivo/pasta selecionado.\n");
  const QString resto =
      QStringLiteral("• Dias da semana não informados.\n• Destino não informado.");
  struct Passo {
    std::function<void()> Preparar;
    QString Texto;
    QWidget* Foco;
  };
  const Passo passos[] = {
      {[] {}, cabeca + QStringLiteral("• Informe o nome da tarefa.\n") + origem + resto,
       editor.edtNomeTarefa},
      {[&] { testes::Digitar(editor.edtNomeTarefa, "x"); }, cabeca + origem + resto, editor.btnAdd},
      {[&] {
         // Sources that were all deleted with the row buttons count as none.
         Escolher({fonte});
         editor.AdicionarArquivos();
         qobject_cast<QToolButton*>(editor.gradeOrigem->indexWidget(editor.cdsDados->index(0, 1)))
             ->click();
       },
       cabeca + origem + resto, editor.btnAdd},
      {[&] {
         Escolher({fonte});
         editor.AdicionarArquivos();
       },
       cabeca + resto, editor.quadro->edtDiasSemana[0]},
      {[&] { editor.quadro->edtDiasSemana[3]->setChecked(true); },
       QStringLiteral("Destino não informado."), editor.quadro->edtDestino},
  };
  for (const Passo& passo : passos) {
    passo.Preparar();
    editor.btnCancelar->setFocus();
    TMensagem mensagem;
    AoAbrirMensagem(mensagem);
    editor.btnConfirmar->click();
    EXPECT_EQ(mensagem.Texto, passo.Texto);
    EXPECT_EQ(editor.focusWidget(), passo.Foco);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(LerBytes(Arquivo()), "");
  }
}

// A problem on another tab brings that tab to the front with the focus on
// its control; Escape with edits asks, without edits it does not.
TEST_F(FrmManTarefaArquivo, ProblemaEmOutraAbaEEscapeComESemEdicoes) {
  const QString fonte = Criar("fonte.txt");
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  editor.show();
  EXPECT_FALSE(editor.Alterado());
  bool perguntou = false;
  QTimer::singleShot(300, &editor, [&perguntou] {
    if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      perguntou = true;
      caixa->reject();
    }
  });
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_FALSE(editor.isVisible());
  testes::ProcessarEventos(400);
  EXPECT_FALSE(perguntou);

  editor.show();
  testes::Digitar(editor.edtNomeTarefa, "x");
  Escolher({fonte});
  editor.AdicionarArquivos();
  editor.quadro->edtDiasSemana[3]->setChecked(true);
  editor.quadro->edtDestino->setText("/d");
  editor.gpbEventosPosBackup->CarregarEventos({"EXEC,/opt/\xe6\x97\xa5.sh"});
  TMensagem mensagem;
  AoAbrirMensagem(mensagem);
  editor.btnConfirmar->click();
  EXPECT_TRUE(mensagem.Texto.startsWith(QStringLiteral("O campo \"Eventos pós-backup\"")))
      << mensagem.Texto.toStdString();
  EXPECT_EQ(editor.pgcPrincipal->currentIndex(), 1);
  EXPECT_EQ(editor.focusWidget(), editor.gpbEventosPosBackup->grade);

  EXPECT_TRUE(editor.Alterado());
  TMensagem pergunta;
  AoAbrirMensagem(pergunta, QMessageBox::No);
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_EQ(pergunta.Texto, "Descartar as alterações não confirmadas?");
  EXPECT_TRUE(editor.isVisible());
  AoAbrirMensagem(pergunta, QMessageBox::Yes);
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(LerBytes(Arquivo()), "");
}

// The INI files hold Windows-1252: a character outside it would be saved as
// "?" and name another file. Each field is refused with its name and the
// character; "€" and accented letters are in the code page and pass.
TEST_F(FrmManTarefaArquivo, CaracteresQueOArquivoNaoGuardaSaoRecusadosPorCampo) {
  const QString fonte = Criar("dir_\u00c9\u20ac", true);  // É€: in the code page
  const QString fonteOmega = Criar("dir_\u03a9mega", true);
  struct Caso {
    const char* Descricao;
    std::function<void(TfrmManTarefaArquivo&)> Estragar;
    const char* Campo;
    const char* Caractere;
  };
  const Caso casos[] = {
      {"name", [](auto& E) { E.edtNomeTarefa->setText(QString::fromUtf8("C\u00d3PIA \u03a9")); },
       "Nome", "\u03a9"},
      {"source",
       [&](auto& E) {
         Escolher({fonteOmega});
         E.AdicionarDiretorio();
       },
       "Origem", "\u03a9"},
      {"destination",
       [](auto& E) { E.quadro->edtDestino->setText(QString::fromUtf8("/srv/c\u00f3pias/\u2713")); },
       "Destino", "\u2713"},
      {"pre-backup event",
       [](auto& E) { E.gpbEventosPreBackup->CarregarEventos({"EXEC,/opt/\xe6\x97\xa5.sh"}); },
       "Eventos pré-backup", "\xe6\x97\xa5"},
      {"post-backup event",
       [](auto& E) { E.gpbEventosPosBackup->CarregarEventos({"TERMINATE,\xf0\x9f\x98\x80"}); },
       "Eventos pós-backup", "\xf0\x9f\x98\x80"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Descricao);
    TfrmManTarefaArquivo editor(FPasta.Caminho());
    editor.Carregar(TvmUtil::CreateGuid());
    editor.show();
    testes::Digitar(editor.edtNomeTarefa, QString::fromUtf8("c\u00f3pia \u20ac"));
    Escolher({fonte});
    editor.AdicionarDiretorio();
    editor.quadro->edtDiasSemana[2]->setChecked(true);
    editor.quadro->edtDestino->setText(QString::fromUtf8("/srv/\u00e9\u20ac"));
    caso.Estragar(editor);
    TMensagem mensagem;
    AoAbrirMensagem(mensagem);
    editor.btnConfirmar->click();
    ASSERT_TRUE(mensagem.Mostrada);
    EXPECT_TRUE(mensagem.Texto.contains(QString::fromUtf8(caso.Campo)));
    EXPECT_TRUE(mensagem.Texto.contains(QString::fromUtf8(caso.Caractere)));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(LerBytes(Arquivo()), "");
  }
  // The same task without the foreign characters is written, "€" and all.
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  testes::Digitar(editor.edtNomeTarefa, QString::fromUtf8("c\u00f3pia \u20ac"));
  Escolher({fonte});
  editor.AdicionarDiretorio();
  editor.quadro->edtDiasSemana[2]->setChecked(true);
  editor.quadro->edtDestino->setText(QString::fromUtf8("/srv/\u00e9\u20ac"));
  editor.btnConfirmar->click();
  EXPECT_NE(LerBytes(Arquivo()).find("nome_tarefa=C\xd3PIA \x80\r\n"), std::string::npos);
}

// Editing a section rewrites this editor's keys in place and leaves the
// others (here a database task's connection keys) as they are.
TEST_F(FrmManTarefaArquivo, EdicaoConservaChavesQueNaoConhece) {
  const std::string antes =
      "[{A}]\r\n"
      "tipo=Arquivo\r\n"
      "nome_tarefa=ARQ\r\n"
      "servidor=srv\r\n"
      "origem=/srv/um|\"/srv/dois|tres\"\r\n"
      "eventos_pre_backup=STOP_SERVICE,mariadb|EXEC,/opt/antes.sh\r\n"
      "dia_semana=;1\r\n"
      "destino=/d\r\n"
      "compactar=Sim\r\n"
      "utilizar_marca_tempo=N\xE3o\r\n"
      "manter=4\r\n";
  GravarBytes(Arquivo(), antes);
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  AoAbrirModal<TfrmManTarefaArquivo>([](TfrmManTarefaArquivo* E) {
    EXPECT_EQ(E->Origem(), (std::vector<std::string>{"/srv/um", "/srv/dois|tres"}));
    EXPECT_FALSE(E->quadro->edtManter->isEnabled());
    E->pgcPrincipal->setCurrentIndex(1);
    testes::Capturar(E, "frmManTarefaArquivo_eventos");
    EXPECT_FALSE(E->chkVerificarConteudo->isChecked()) << "no key: off";
    E->chkVerificarConteudo->setChecked(true);
    EXPECT_FALSE(E->quadro->chkEmailSucesso->isChecked()) << "no key: off";
    E->quadro->chkEmailSucesso->setChecked(true);
    EXPECT_FALSE(E->quadro->chkRecuperarPerdidas->isChecked()) << "no key: off";
    E->quadro->chkRecuperarPerdidas->setChecked(true);
    E->btnConfirmar->click();
  });
  editor.Executar("{A}");
  EXPECT_EQ(LerBytes(Arquivo()),
            "[{A}]\r\n"
            "tipo=Arquivo\r\n"
            "nome_tarefa=ARQ\r\n"
            "servidor=srv\r\n"
            "origem=/srv/um|\"/srv/dois|tres\"\r\n"
            "eventos_pre_backup=STOP_SERVICE,mariadb|EXEC,/opt/antes.sh\r\n"
            "dia_semana=;1\r\n"
            "destino=/d\r\n"
            "compactar=Sim\r\n"
            "utilizar_marca_tempo=N\xE3o\r\n"
            "manter=1\r\n"
            "eventos_pos_backup=\r\n"
            "horario=00:00\r\n"
            "compactar_senha=\r\n"
            "compactar_criptografia=Tradicional\r\n"
            "verificar_conteudo=Sim\r\n"
            "email_sucesso=Sim\r\n"
            "recuperar_perdidas=Sim\r\n");
}

// A hand-edited "manter" that is no number is shown as stored beside the
// box, which says what will be written; a number gives the usual hint.
TEST_F(FrmManTarefaArquivo, QuantidadeAManterQueNaoEhNumeroApareceComoGravada) {
  GravarBytes(Arquivo(),
              "[{A}]\r\ntipo=Arquivo\r\nmanter=abc\r\n[{B}]\r\ntipo=Arquivo\r\nmanter=3\r\n");
  TfrmManTarefaArquivo editor(FPasta.Caminho());
  editor.Carregar("{A}");
  EXPECT_TRUE(editor.quadro->lblManter->text().contains(QStringLiteral("\"abc\"")));
  EXPECT_EQ(editor.quadro->edtManter->value(), 0);
  editor.Carregar("{B}");
  EXPECT_FALSE(editor.quadro->lblManter->text().contains(QStringLiteral("abc")));
  EXPECT_EQ(editor.quadro->edtManter->value(), 3);
}

}  // namespace
}  // namespace velmarith
