// The connect dialog of the database task editor against a real MariaDB
// server: only a connection that opened reaches the editor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <chrono>
#include <memory>

#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServidorMariaDB.h"
#include "Apoio/ServidorMudo.h"
#include "ApoioQt.h"
#include "Comum/IniFile.h"
#include "Comum/untUtil.h"
#include "DialogoConexao.h"
#include "QuadroAgendamento.h"
#include "untManTarefa.h"

namespace velmarith {
namespace {

using testes::AoAbrirMensagem;
using testes::AoAbrirModal;
using testes::TMensagem;
using testes::TServidorMariaDB;

class FrmManConexao : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TServidorMariaDB::Iniciar();
    TServidorMariaDB::ExecutarSQL("CREATE DATABASE IF NOT EXISTS vendas_painel");
    TServidorMariaDB::ExecutarSQL("CREATE DATABASE IF NOT EXISTS compras_painel");
  }

  // Fills the dialog and presses "Ok"; a failure's message lands in AErro.
  static void Conectar(TfrmManConexao* ADialogo, const std::string& ASenha, TMensagem* AErro) {
    ADialogo->edtServidor->setText(QString::fromStdString(TServidorMariaDB::Host()));
    ADialogo->edtPorta->setValue(TServidorMariaDB::Porta());
    ADialogo->edtUsuario->setText(QString::fromStdString(TServidorMariaDB::Usuario()));
    ADialogo->edtSenha->setText(QString::fromStdString(ASenha));
    ADialogo->edtBanco->setText("vendas_painel");
    if (AErro != nullptr) AoAbrirMensagem(*AErro);
    ADialogo->btnOk->click();
  }

  static TParametrosConexao Servidor(const std::string& ABanco) {
    return {TServidorMariaDB::Host(), TServidorMariaDB::Usuario(), TServidorMariaDB::Senha(),
            ABanco, static_cast<unsigned>(TServidorMariaDB::Porta())};
  }

  testes::TPastaTemporaria FPasta;
};

TEST_F(FrmManConexao, ConexaoBemSucedidaEhCopiadaParaOEditor) {
  TfrmManTarefa editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  AoAbrirModal<TfrmManConexao>([](TfrmManConexao* ADialogo) {
    // The stored settings are not given to the dialog: it starts empty.
    EXPECT_EQ(ADialogo->edtServidor->text(), "");
    EXPECT_EQ(ADialogo->edtUsuario->text(), "");
    testes::Capturar(ADialogo, "frmManConexao");
    Conectar(ADialogo, TServidorMariaDB::Senha(), nullptr);
  });
  editor.cxButton1->click();

  EXPECT_EQ(editor.edtServidor->text().toStdString(), TServidorMariaDB::Host());
  EXPECT_EQ(editor.edtPorta->text().toInt(), TServidorMariaDB::Porta());
  EXPECT_EQ(editor.edtUsuario->text().toStdString(), TServidorMariaDB::Usuario());
  EXPECT_EQ(editor.edtSenha->text().toStdString(), TServidorMariaDB::Senha());
  EXPECT_EQ(editor.edtBanco->text(), "vendas_painel");

  // Used again in the same editor, the dialog starts from the last success.
  AoAbrirModal<TfrmManConexao>([](TfrmManConexao* ADialogo) {
    EXPECT_EQ(ADialogo->edtUsuario->text().toStdString(), TServidorMariaDB::Usuario());
    EXPECT_EQ(ADialogo->edtPorta->value(), TServidorMariaDB::Porta());
    ADialogo->btnCancelar->click();
  });
  editor.cxButton1->click();
}

// A refused connection is shown, the dialog stays open with what was typed,
// and after a cancel the editor's boxes keep their values. A cancel is
// silent.
TEST_F(FrmManConexao, ConexaoQueFalhaDeixaOEditorComoEstava) {
  TfrmManTarefa editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  editor.AplicarConexao({"antigo", "quem", "velha", "base", 3306});

  TMensagem erro;
  bool aberto = false;
  AoAbrirModal<TfrmManConexao>([&](TfrmManConexao* ADialogo) {
    Conectar(ADialogo, "senha errada", &erro);
    aberto = ADialogo->isVisible();
    EXPECT_EQ(ADialogo->edtSenha->text(), "senha errada");
    ADialogo->btnCancelar->click();
  });
  editor.cxButton1->click();

  EXPECT_TRUE(erro.Mostrada);
  EXPECT_TRUE(aberto);
  EXPECT_TRUE(erro.Texto.contains("Access denied")) << erro.Texto.toStdString();
  EXPECT_EQ(erro.Icone, QMessageBox::Critical);
  EXPECT_EQ(editor.edtServidor->text(), "antigo");
  EXPECT_EQ(editor.edtUsuario->text(), "quem");
  EXPECT_EQ(editor.edtSenha->text(), "velha");
  EXPECT_EQ(editor.edtBanco->text(), "base");
  EXPECT_EQ(editor.edtPorta->text(), "3306");
}

// "Testar conexão" in the editor connects on a worker thread and lists the
// server's databases; the one picked goes into the task.
TEST_F(FrmManConexao, TestarConexaoListaOsBancosParaEscolher) {
  TfrmManTarefa editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  editor.AplicarConexao(Servidor("vendas_painel"));
  editor.show();
  EXPECT_FALSE(editor.cbxBancos->isEnabled());
  editor.btnTestarConexao->click();
  EXPECT_TRUE(editor.Testando());
  EXPECT_EQ(editor.btnTestarConexao->text(), "Cancelar teste");
  ASSERT_TRUE(testes::EsperarAte([&] { return !editor.Testando(); }, 20000));
  EXPECT_EQ(editor.btnTestarConexao->text(), "Testar conexão");
  EXPECT_TRUE(editor.lblTesteConexao->text().startsWith("Conexão estabelecida com"))
      << editor.lblTesteConexao->text().toStdString();
  ASSERT_TRUE(editor.cbxBancos->isEnabled());
  EXPECT_EQ(editor.cbxBancos->currentText(), "vendas_painel");
  const int compras = editor.cbxBancos->findText("compras_painel");
  ASSERT_GE(compras, 0);
  testes::Capturar(&editor, "frmManTarefa_testar_conexao");

  emit editor.cbxBancos->activated(compras);
  EXPECT_EQ(editor.edtBanco->text(), "compras_painel");
  testes::Digitar(editor.edtNomeTarefa, "compras");
  editor.quadro->edtDiasSemana[1]->setChecked(true);
  editor.quadro->edtDestino->setText(QString::fromStdString(FPasta.Caminho()));
  editor.Confirmar();
  const TIniFile ini(FPasta / "tarefas.ini");
  EXPECT_EQ(ini.ReadString(editor.Secao(), "banco", ""), "compras_painel");
}

// A refused login and a database the user does not see are reported in the
// editor's own words, the server's text as detail; nothing is listed on a
// refusal.
TEST_F(FrmManConexao, TestarConexaoRelataRecusaEBancoAusente) {
  struct Caso {
    const char* Nome;
    TParametrosConexao Parametros;
    const char* Inicio;
    const char* Contem;
    bool Lista;
  };
  TParametrosConexao recusada = Servidor("");
  recusada.Senha = "senha errada";
  const Caso casos[] = {
      {"senha errada", recusada, "Não foi possível conectar a", "Access denied", false},
      {"banco ausente", Servidor("nao_existe_painel"), "Conexão estabelecida com",
       "O banco \"nao_existe_painel\" não está entre eles.", true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TfrmManTarefa editor(FPasta.Caminho());
    editor.Carregar(TvmUtil::CreateGuid());
    editor.AplicarConexao(caso.Parametros);
    editor.show();
    bool sucesso = true;
    QObject::connect(&editor, &TfrmManTarefa::TesteConexaoConcluido,
                     [&sucesso](bool ASucesso, const QString&) { sucesso = ASucesso; });
    editor.btnTestarConexao->click();
    ASSERT_TRUE(testes::EsperarAte([&] { return !editor.Testando(); }, 20000));
    const QString texto = editor.lblTesteConexao->text();
    EXPECT_FALSE(sucesso);
    EXPECT_TRUE(texto.startsWith(caso.Inicio)) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QString::fromUtf8(caso.Contem))) << texto.toStdString();
    EXPECT_EQ(editor.cbxBancos->isEnabled(), caso.Lista);
    // The whole text is shown, and the rows below keep their height.
    EXPECT_GE(editor.lblTesteConexao->height(),
              editor.lblTesteConexao->heightForWidth(editor.lblTesteConexao->width()));
    EXPECT_GE(editor.quadro->gpbDiasSemana->height(),
              editor.quadro->gpbDiasSemana->minimumSizeHint().height());
    testes::Capturar(&editor, QStringLiteral("frmManTarefa_testar_conexao_") +
                                  QString::fromUtf8(caso.Nome).replace(u' ', u'_'));
    EXPECT_EQ(editor.edtBanco->text().toStdString(), caso.Parametros.Banco);
  }
}

// Against a server that accepts and never answers, the window stays
// responsive, "Cancelar teste" ends the wait at once, and an editor closed
// while a test runs is not reached by its late outcome.
TEST_F(FrmManConexao, TestarConexaoNumServidorMudoCancelaNaHora) {
  testes::TServidorMudo mudo;
  TParametrosConexao mudoParametros = {"127.0.0.1", "quem", "senha", "", 0};
  mudoParametros.Porta = static_cast<unsigned>(mudo.Porta());
  auto editor = std::make_unique<TfrmManTarefa>(FPasta.Caminho());
  editor->Carregar(TvmUtil::CreateGuid());
  editor->AplicarConexao(mudoParametros);
  editor->show();
  editor->btnTestarConexao->click();
  ASSERT_TRUE(testes::EsperarAte([&] { return mudo.Aceitas() == 1; }));
  testes::ProcessarEventos(200);
  EXPECT_TRUE(editor->Testando());
  EXPECT_TRUE(editor->lblTesteConexao->text().startsWith("Conectando a 127.0.0.1:"));

  const auto antes = std::chrono::steady_clock::now();
  editor->btnTestarConexao->click();
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(1));
  EXPECT_FALSE(editor->Testando());
  EXPECT_EQ(editor->lblTesteConexao->text(), "Teste de conexão cancelado.");
  EXPECT_EQ(editor->btnTestarConexao->text(), "Testar conexão");
  EXPECT_FALSE(editor->cbxBancos->isEnabled());

  editor->btnTestarConexao->click();
  ASSERT_TRUE(testes::EsperarAte([&] { return mudo.Aceitas() == 2; }));
  editor.reset();
}

}  // namespace
}  // namespace velmarith
