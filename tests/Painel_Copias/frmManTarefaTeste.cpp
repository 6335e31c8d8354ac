// The database task editor, driven through its widgets against a real
// tarefas.ini.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"
#include "QuadroAgendamento.h"
#include "untManTarefa.h"

namespace velmarith {
namespace {

using testes::AoAbrirMensagem;
using testes::AoAbrirModal;
using testes::LerBytes;
using testes::TMensagem;

const TParametrosConexao CONEXAO = {"db.local", "backup", "s3gr3dó", "vendas", 3307};

// A task filled as a user would: typed name, fetched connection, days,
// time, destination, zip with password.
void Preencher(TfrmManTarefa* AEditor) {
  testes::Digitar(AEditor->edtNomeTarefa, "vendas diárias");
  AEditor->AplicarConexao(CONEXAO);
  TQuadroAgendamento* q = AEditor->quadro;
  q->edtDiasSemana[1]->setChecked(true);
  q->edtDiasSemana[5]->setChecked(true);
  q->edtDiasSemana[3]->setChecked(true);
  q->edtHorario->setTime(QTime(8, 5));
  testes::Digitar(q->edtDestino, "/srv/copias/vendas");
  q->edtManter->setValue(7);
  q->chkCompactar->setChecked(true);
  testes::Digitar(q->edtSenhaZip, "zip#1");
  q->cmbCriptografiaZip->setCurrentIndex(1);
}

class FrmManTarefa : public ::testing::Test {
 protected:
  testes::TPastaTemporaria FPasta;
  std::string Arquivo() const { return FPasta / "tarefas.ini"; }
};

TEST_F(FrmManTarefa, TarefaNovaEhGravadaComTodasAsChavesEmOrdem) {
  TfrmManTarefa editor(FPasta.Caminho());
  std::string secao;
  AoAbrirModal<TfrmManTarefa>([&](TfrmManTarefa* AEditor) {
    secao = AEditor->Secao();
    Preencher(AEditor);
    AEditor->chkTestarRestauracao->setChecked(true);
    AEditor->quadro->chkEmailSucesso->setChecked(true);
    AEditor->quadro->chkRecuperarPerdidas->setChecked(true);
    testes::Capturar(AEditor, "frmManTarefa");
    AEditor->btnConfirmar->click();
  });
  editor.Executar("");

  ASSERT_EQ(secao.size(), 38u);
  const std::string esperado = "[" + secao + "]\r\n" +
                               "tipo=Banco de dados\r\n"
                               "nome_tarefa=VENDAS DIÁRIAS\r\n"
                               "servidor=db.local\r\n"
                               "porta=3307\r\n"
                               "usuario=backup\r\n"
                               "senha=" +
                               (TvmUtil::EncodeString("s3gr3dó")) + "\r\n" +
                               "banco=vendas\r\n"
                               "dia_semana=;1,3,5\r\n"
                               "horario=08:05\r\n"
                               "destino=/srv/copias/vendas\r\n"
                               "manter=7\r\n"
                               "compactar=Sim\r\n"
                               "compactar_senha=" +
                               (TvmUtil::EncodeString("zip#1")) + "\r\n" +
                               "utilizar_marca_tempo=Sim\r\n"
                               "compactar_criptografia=AES-256\r\n"
                               "testar_restauracao=Sim\r\n"
                               "email_sucesso=Sim\r\n"
                               "recuperar_perdidas=Sim\r\n";
  EXPECT_EQ(LerBytes(Arquivo()), Utf8ParaWindows1252(esperado));
}

// A section written by hand: keys out of order, one the editor does not know.
const char* const SECAO_EXISTENTE =
    "[{A}]\r\n"
    "nome_tarefa=ANTIGA\r\n"
    "observacao=mantida\r\n"
    "tipo=Banco de dados\r\n"
    "servidor=srv\r\n"
    "dia_semana=;2\r\n"
    "destino=/d\r\n"
    "compactar=Sim\r\n"
    "[{B}]\r\n"
    "nome_tarefa=OUTRA\r\n";

TEST_F(FrmManTarefa, EdicaoRegravaChavesNoLugarEConservaAsDesconhecidas) {
  testes::GravarBytes(Arquivo(), SECAO_EXISTENTE);
  {
    // The zip password stored with the task is shown and kept.
    TIniFile ini(Arquivo());
    ini.WriteString("{A}", "compactar_senha", TvmUtil::EncodeString("guardada"));
  }
  TfrmManTarefa editor(FPasta.Caminho());
  AoAbrirModal<TfrmManTarefa>([](TfrmManTarefa* AEditor) {
    EXPECT_EQ(AEditor->quadro->edtSenhaZip->text(), "guardada");
    EXPECT_TRUE(AEditor->quadro->edtSenhaZip->isEnabled());
    EXPECT_TRUE(AEditor->quadro->cmbCriptografiaZip->isEnabled());
    EXPECT_EQ(AEditor->quadro->cmbCriptografiaZip->currentIndex(), 0) << "no key: traditional";
    EXPECT_TRUE(AEditor->quadro->edtDiasSemana[2]->isChecked());
    AEditor->edtNomeTarefa->setText("NOVA");
    AEditor->btnConfirmar->click();
  });
  editor.Executar("{A}");

  const std::string esperado = Utf8ParaWindows1252(
      "[{A}]\r\n"
      "nome_tarefa=NOVA\r\n"
      "observacao=mantida\r\n"
      "tipo=Banco de dados\r\n"
      "servidor=srv\r\n"
      "dia_semana=;2\r\n"
      "destino=/d\r\n"
      "compactar=Sim\r\n"
      "compactar_senha=" +
      TvmUtil::EncodeString("guardada") + "\r\n" +
      "porta=\r\n"
      "usuario=\r\n"
      "senha=\r\n"
      "banco=\r\n"
      "horario=00:00\r\n"
      "manter=0\r\n"
      "utilizar_marca_tempo=Sim\r\n"
      "compactar_criptografia=Tradicional\r\n"
      "testar_restauracao=Não\r\n"
      "email_sucesso=Não\r\n"
      "recuperar_perdidas=Não\r\n"
      "[{B}]\r\n"
      "nome_tarefa=OUTRA\r\n");
  EXPECT_EQ(LerBytes(Arquivo()), esperado);
}

TEST_F(FrmManTarefa, CancelarNaoGravaNada) {
  for (const bool existente : {false, true}) {
    if (existente) testes::GravarBytes(Arquivo(), SECAO_EXISTENTE);
    TfrmManTarefa editor(FPasta.Caminho());
    AoAbrirModal<TfrmManTarefa>([](TfrmManTarefa* AEditor) {
      Preencher(AEditor);
      AEditor->btnCancelar->click();
    });
    editor.Executar(existente ? "{A}" : "");
    EXPECT_EQ(LerBytes(Arquivo()), existente ? SECAO_EXISTENTE : "");
  }
}

// Each step completes one more check; the first failing one is shown, the
// dialog stays open and nothing is written.
TEST_F(FrmManTarefa, ValidationsInOrder) {
  struct Passo {
    std::function<void(TfrmManTarefa*)> Preparar;
    const char* Mensagem;
  };
  const Passo passos[] = {
      {[](TfrmManTarefa*) {}, "Informe o nome da tarefa."},
      {[](TfrmManTarefa* E) { testes::Digitar(E->edtNomeTarefa, "x"); },
       "Configuração para conexão com o banco de dados não informada."},
      {[](TfrmManTarefa* E) { E->AplicarConexao(CONEXAO); }, "Dias da semana não informados."},
      {[](TfrmManTarefa* E) { E->quadro->edtDiasSemana[0]->setChecked(true); },
       "Destino não informado."},
      {[](TfrmManTarefa* E) {
         E->quadro->edtDestino->setText("/d");
         E->quadro->chkCompactar->setChecked(true);
         E->quadro->edtSenhaZip->setText("日本");
       },
       nullptr},  // the foundation's message for a password the file cannot hold
  };
  TfrmManTarefa editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  editor.show();
  for (const Passo& passo : passos) {
    passo.Preparar(&editor);
    TMensagem mensagem;
    AoAbrirMensagem(mensagem);
    editor.btnConfirmar->click();
    ASSERT_TRUE(mensagem.Mostrada);
    if (passo.Mensagem != nullptr) {
      EXPECT_EQ(mensagem.Texto, QString::fromUtf8(passo.Mensagem));
    }
    EXPECT_EQ(mensagem.Icone, QMessageBox::Critical);
    EXPECT_EQ(mensagem.Titulo, TituloAplicacao());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(LerBytes(Arquivo()), "");
  }
  editor.quadro->edtSenhaZip->setText("boa");
  editor.btnConfirmar->click();
  EXPECT_NE(LerBytes(Arquivo()), "");
}

TEST_F(FrmManTarefa, EstadosDependentesSeguemSuasCaixas) {
  TfrmManTarefa editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  editor.show();
  TQuadroAgendamento* q = editor.quadro;
  // A new task: no day, midnight, keep 0, no zip, time stamps on.
  EXPECT_EQ(q->edtHorario->time(), QTime(0, 0));
  EXPECT_EQ(q->edtManter->value(), 0);
  EXPECT_TRUE(q->edtManter->isEnabled());
  EXPECT_FALSE(q->edtSenhaZip->isEnabled());

  q->edtManter->setValue(5);
  q->chkUtilizarMarcaTempo->click();
  EXPECT_EQ(q->edtManter->value(), 1);
  EXPECT_FALSE(q->edtManter->isEnabled());
  q->chkUtilizarMarcaTempo->click();
  EXPECT_EQ(q->edtManter->value(), 1);
  EXPECT_TRUE(q->edtManter->isEnabled());

  EXPECT_FALSE(q->cmbCriptografiaZip->isEnabled());
  q->chkCompactar->click();
  EXPECT_TRUE(q->edtSenhaZip->isEnabled());
  EXPECT_TRUE(q->cmbCriptografiaZip->isEnabled());
  q->edtSenhaZip->setText("abc");
  q->chkCompactar->click();
  EXPECT_EQ(q->edtSenhaZip->text(), "");
  EXPECT_FALSE(q->edtSenhaZip->isEnabled());
  EXPECT_FALSE(q->cmbCriptografiaZip->isEnabled());
}

TEST_F(FrmManTarefa, ConexaoComSenhaQueOArquivoNaoGuardaEhRecusada) {
  TfrmManTarefa editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  TParametrosConexao conexao = CONEXAO;
  conexao.Senha = "senha\xE2\x9C\x93";  // a check mark: not in the code page
  EXPECT_THROW(editor.AplicarConexao(conexao), EvmErro);
  EXPECT_EQ(editor.edtServidor->text(), "");
  EXPECT_EQ(editor.edtSenha->text(), "");
}

}  // namespace
}  // namespace velmarith
