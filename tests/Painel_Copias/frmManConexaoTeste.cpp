// The connect dialog of the database task editor against a real MariaDB
// server: only a connection that opened reaches the editor.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServidorMariaDB.h"
#include "ApoioQt.h"
#include "Comum/untUtil.h"
#include "DialogoConexao.h"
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

}  // namespace
}  // namespace velmarith
