// The database task editor, driven through its widgets against a real
// tarefas.ini.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include "Aplicacao.h"
#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"
#include "QuadroAgendamento.h"
#include "QuadroCopiaExterna.h"
#include "QuadroRetencao.h"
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
  // The connection is applied the way a fetched one would be, not typed. Its password has an
  // accented letter that Windows-1252 can hold, so this call is accepted, unlike the one in the
  // last test.
  AEditor->AplicarConexao(CONEXAO);
  TQuadroAgendamento* q = AEditor->quadro;
  // The days are ticked as 1, 5, 3, yet the file gets "dia_semana=;1,3,5": the saved list is
  // ordered by day index, not by click order.
  q->edtDiasSemana[1]->setChecked(true);
  q->edtDiasSemana[5]->setChecked(true);
  q->edtDiasSemana[3]->setChecked(true);
  // 8:05 is written as "horario=08:05", with both hours and minutes padded to two digits.
  q->edtHorario->setTime(QTime(8, 5));
  testes::Digitar(q->edtDestino, "/srv/copias/vendas");
  q->edtManter->setValue(7);
  q->chkCompactar->setChecked(true);
  testes::Digitar(q->edtSenhaZip, "zip#1");
  // Index 1 is saved as "compactar_criptografia=AES-256". Index 0 is "Tradicional", as the edit
  // test shows.
  q->cmbCriptografiaZip->setCurrentIndex(1);
}

class FrmManTarefa : public ::testing::Test {
 protected:
  testes::TPastaTemporaria FPasta;
  // This is the file the editor reads and writes inside the test's folder. It is empty or absent
  // until something is confirmed.
  std::string Arquivo() const { return FPasta / "tarefas.ini"; }
};

TEST_F(FrmManTarefa, TarefaNovaEhGravadaComTodasAsChavesEmOrdem) {
  TfrmManTarefa editor(FPasta.Caminho());
  std::string secao;
  // The callback is registered before Executar, which blocks while the dialog is modal, so all
  // widget driving happens inside it. secao captures the generated section name for the expected
  // text.
  AoAbrirModal<TfrmManTarefa>([&](TfrmManTarefa* AEditor) {
    secao = AEditor->Secao();
    Preencher(AEditor);
    AEditor->chkTestarRestauracao->setChecked(true);
    AEditor->quadro->chkEmailSucesso->setChecked(true);
    AEditor->quadro->chkRecuperarPerdidas->setChecked(true);
    testes::Capturar(AEditor, "frmManTarefa");
    AEditor->btnConfirmar->click();
  });
  // An empty section asks the editor for a new task, which then gets a generated section name.
  editor.Executar("");

  // Only the length of the generated name is pinned; the expected text is built around whatever
  // name was captured.
  ASSERT_EQ(secao.size(), 38u);
  // The keys come out in this fixed order for a new task. "utilizar_marca_tempo=Sim" appears
  // although the test never touches that box, because time stamps start switched on. Yes/no boxes
  // are written as Sim/Não, and both passwords go through EncodeString.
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
  // The comparison is byte for byte against the Windows-1252 form, so the accented name, the CRLF
  // line ends and the key order must all match exactly.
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
  // The section is laid down as raw bytes, so its hand-made key order and the unknown "observacao"
  // key reach the editor exactly as written.
  testes::GravarBytes(Arquivo(), SECAO_EXISTENTE);
  {
    // The zip password stored with the task is shown and kept.
    TIniFile ini(Arquivo());
    // The block closes the TIniFile before the editor opens the same file. The key lands after
    // "compactar" in section {A}, which is where the expected text keeps it.
    ini.WriteString("{A}", "compactar_senha", TvmUtil::EncodeString("guardada"));
  }
  TfrmManTarefa editor(FPasta.Caminho());
  AoAbrirModal<TfrmManTarefa>([](TfrmManTarefa* AEditor) {
    // The stored password is decoded and shown, and staying enabled follows from "compactar=Sim"
    // in the section.
    EXPECT_EQ(AEditor->quadro->edtSenhaZip->text(), "guardada");
    EXPECT_TRUE(AEditor->quadro->edtSenhaZip->isEnabled());
    EXPECT_TRUE(AEditor->quadro->cmbCriptografiaZip->isEnabled());
    // The section has no compactar_criptografia key, so the combo falls back to index 0.
    EXPECT_EQ(AEditor->quadro->cmbCriptografiaZip->currentIndex(), 0) << "no key: traditional";
    // "dia_semana=;2" ticks only box 2.
    EXPECT_TRUE(AEditor->quadro->edtDiasSemana[2]->isChecked());
    AEditor->edtNomeTarefa->setText("NOVA");
    AEditor->btnConfirmar->click();
  });
  editor.Executar("{A}");

  // Keys already in {A} keep their place and value, and only nome_tarefa changes, in place. The
  // unknown "observacao" survives. Keys the section lacked are appended after the others, in the
  // editor's own order, with defaults: empty connection fields, "horario=00:00", "manter=0",
  // "Tradicional" and Não. Section {B} is left untouched.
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
  // The first round uses a new task on an empty folder; the second edits the hand-written section.
  for (const bool existente : {false, true}) {
    if (existente) testes::GravarBytes(Arquivo(), SECAO_EXISTENTE);
    TfrmManTarefa editor(FPasta.Caminho());
    AoAbrirModal<TfrmManTarefa>([](TfrmManTarefa* AEditor) {
      Preencher(AEditor);
      TMensagem pergunta;
      // Answering Yes to the discard question closes the dialog without writing.
      AoAbrirMensagem(pergunta, QMessageBox::Yes);
      AEditor->btnCancelar->click();
      // The text is checked after the click because the handler only fills pergunta once the box
      // has appeared.
      EXPECT_EQ(pergunta.Texto, "Descartar as alterações não confirmadas?");
    });
    editor.Executar(existente ? "{A}" : "");
    EXPECT_EQ(LerBytes(Arquivo()), existente ? SECAO_EXISTENTE : "");
  }
}

// Every problem is listed in one box, in the order of the checks, and the
// focus lands on the first one's control, on its tab; the dialog stays open
// and nothing is written.
TEST_F(FrmManTarefa, TodosOsProblemasDeUmaVezComOFocoNoPrimeiro) {
  struct Caso {
    const char* Nome;
    std::function<void(TfrmManTarefa*)> Preparar;
    QString Texto;  // empty: only the number of lines is checked
    // Lines are counted as newlines plus one, so the header line is included: 5 means the header
    // plus four problems.
    int Linhas;
    std::function<QWidget*(TfrmManTarefa*)> Foco;
    // The tab index that must be current after the check moves there.
    int Aba;
  };
  // All cases run in turn on one editor, so each case builds on the state left by the ones before.
  // After case 2 only the destination and the external copy are wrong; case 3 fixes the
  // destination and password, leaving just the server.
  const Caso casos[] = {
      {"vazio", [](TfrmManTarefa*) {},
       QStringLiteral("Corrija antes de confirmar:\n"
                      "• Informe o nome da tarefa.\n"
                      "• Configuração para conexão com o banco de dados não informada.\n"
                      "• Dias da semana não informados.\n"
                      "• Destino não informado."),
       5, [](TfrmManTarefa* E) -> QWidget* { return E->edtNomeTarefa; }, 0},
      {"destino, senha do zip e cópia externa",
       [](TfrmManTarefa* E) {
         testes::Digitar(E->edtNomeTarefa, "x");
         E->AplicarConexao(CONEXAO);
         E->quadro->edtDiasSemana[0]->setChecked(true);
         E->quadro->chkCompactar->setChecked(true);
         // This zip password is rejected by the check; it counts as the second of the three
         // problems behind the expected 4 lines.
         E->quadro->edtSenhaZip->setText("日本");
         // Choosing SFTP makes the external copy's server required, and it is still empty.
         E->quadroRemoto->cmbProtocolo->setCurrentText("SFTP");
       },
       {},
       4,
       [](TfrmManTarefa* E) -> QWidget* { return E->quadro->edtDestino; },
       0},
      {"só a cópia externa",
       [](TfrmManTarefa* E) {
         E->quadro->edtDestino->setText("/d");
         E->quadro->edtSenhaZip->setText("boa");
       },
       QStringLiteral("Servidor da cópia externa não informado."), 1,
       [](TfrmManTarefa* E) -> QWidget* { return E->quadroRemoto->edtServidor; }, 1},
  };
  // Carregar plus show keeps the editor non-modal, so the loop can press Confirmar again and again
  // without closing it.
  TfrmManTarefa editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  editor.show();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    caso.Preparar(&editor);
    editor.pgcPrincipal->setCurrentIndex(caso.Aba == 0 ? 1 : 0);
    editor.btnCancelar->setFocus();
    TMensagem mensagem;
    // With no answer given the box is only recorded; the test reads its text, icon and title
    // afterwards.
    AoAbrirMensagem(mensagem);
    editor.btnConfirmar->click();
    ASSERT_TRUE(mensagem.Mostrada);
    if (!caso.Texto.isEmpty()) {
      EXPECT_EQ(mensagem.Texto, caso.Texto);
    }
    EXPECT_EQ(mensagem.Texto.count(QLatin1Char('\n')) + 1, caso.Linhas)
        << mensagem.Texto.toStdString();
    EXPECT_EQ(mensagem.Icone, QMessageBox::Critical);
    EXPECT_EQ(mensagem.Titulo, TituloAplicacao());
    EXPECT_EQ(editor.pgcPrincipal->currentIndex(), caso.Aba);
    EXPECT_EQ(editor.focusWidget(), caso.Foco(&editor));
    EXPECT_TRUE(editor.isVisible());
    // A failed check must not write anything, not even part of the task.
    EXPECT_EQ(LerBytes(Arquivo()), "");
  }
  // "Nenhuma" removes the external copy's requirement, which was the last problem left, so this
  // confirm writes the file.
  editor.quadroRemoto->cmbProtocolo->setCurrentText("Nenhuma");
  editor.btnConfirmar->click();
  EXPECT_NE(LerBytes(Arquivo()), "");
}

// Escape and the window's close ask only when something changed; "No"
// keeps the editor open with the edits, "Yes" closes it and writes nothing.
TEST_F(FrmManTarefa, EscapePerguntaSoQuandoAlgoMudou) {
  testes::GravarBytes(Arquivo(), SECAO_EXISTENTE);
  // Each exit path runs the same three steps: unchanged, changed with No, changed with Yes.
  const std::pair<const char*, std::function<void(QWidget*)>> saidas[] = {
      {"Escape", [](QWidget* E) { QTest::keyClick(E, Qt::Key_Escape); }},
      {"fechar a janela", [](QWidget* E) { E->close(); }},
  };
  for (const auto& [nome, sair] : saidas) {
    SCOPED_TRACE(nome);
    TfrmManTarefa editor(FPasta.Caminho());
    editor.Carregar("{A}");
    editor.show();
    // Loading alone must not count as a change.
    EXPECT_FALSE(editor.Alterado());
    // Unchanged: closes at once; a question would be answered by the timer.
    bool perguntou = false;
    // If a question did appear, this timer rejects it after 300 ms so the test cannot hang, and
    // records that one was shown.
    QTimer::singleShot(300, &editor, [&perguntou] {
      if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        perguntou = true;
        caixa->reject();
      }
    });
    sair(&editor);
    EXPECT_FALSE(editor.isVisible());
    // Waiting 400 ms lets the 300 ms timer fire after the close, so perguntou reflects whether any
    // box showed up at all.
    testes::ProcessarEventos(400);
    EXPECT_FALSE(perguntou);

    editor.show();
    // Day 4 was unticked in {A} (only day 2), so ticking it is a real change.
    editor.quadro->edtDiasSemana[4]->setChecked(true);
    EXPECT_TRUE(editor.Alterado());
    TMensagem pergunta;
    AoAbrirMensagem(pergunta, QMessageBox::No);
    sair(&editor);
    EXPECT_EQ(pergunta.Texto, "Descartar as alterações não confirmadas?");
    EXPECT_EQ(pergunta.Titulo, "Manutenção de tarefa");
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.quadro->edtDiasSemana[4]->isChecked());

    // AoAbrirMensagem is armed again with Yes for the next box.
    AoAbrirMensagem(pergunta, QMessageBox::Yes);
    sair(&editor);
    EXPECT_FALSE(editor.isVisible());
    // Even after an edit, discarding leaves the hand-written bytes intact.
    EXPECT_EQ(LerBytes(Arquivo()), SECAO_EXISTENTE);
  }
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

  // With time stamps switched off, the keep count is forced to 1 and locked. The 5 typed before is
  // lost and is not restored when stamps come back on.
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
  // Unticking compression clears the typed password as well as disabling it.
  q->chkCompactar->click();
  EXPECT_EQ(q->edtSenhaZip->text(), "");
  EXPECT_FALSE(q->edtSenhaZip->isEnabled());
  EXPECT_FALSE(q->cmbCriptografiaZip->isEnabled());
}

// Retention by age beside the keep count: any count above 0 turns "Manter"
// off; without time stamps neither applies. The keys go after the others
// and come back into the boxes.
TEST_F(FrmManTarefa, RetencaoPorIdadeSubstituiManterEVoltaDoArquivo) {
  TfrmManTarefa editor(FPasta.Caminho());
  const std::string secao = TvmUtil::CreateGuid();
  editor.Carregar(secao);
  editor.show();
  Preencher(&editor);
  TQuadroAgendamento* q = editor.quadro;
  TQuadroRetencao* r = q->quadroRetencao;
  EXPECT_TRUE(r->isEnabled());
  // Any age-retention count above 0 disables Manter; setting it back to 0 enables it again.
  r->edtReterSemanais->setValue(4);
  EXPECT_FALSE(q->edtManter->isEnabled());
  r->edtReterSemanais->setValue(0);
  EXPECT_TRUE(q->edtManter->isEnabled());
  r->edtReterDiarias->setValue(7);
  r->edtReterMensais->setValue(12);
  // Without time stamps both retention and Manter are disabled, whatever the counts.
  q->chkUtilizarMarcaTempo->click();
  EXPECT_FALSE(r->isEnabled());
  EXPECT_FALSE(q->edtManter->isEnabled());
  // With stamps back on, daily 7 and monthly 12 are still above 0, so Manter stays off.
  q->chkUtilizarMarcaTempo->click();
  EXPECT_TRUE(r->isEnabled());
  EXPECT_FALSE(q->edtManter->isEnabled()) << "retention still rules";
  editor.btnConfirmar->click();
  const std::string gravado = LerBytes(Arquivo());
  // The four retention keys follow recuperar_perdidas, in the order daily, weekly, monthly,
  // yearly, zeros included. The file is in Windows-1252, so "Não" appears in its single-byte form.
  EXPECT_TRUE(
      gravado.ends_with("recuperar_perdidas=N\xE3o\r\n"
                        "reter_diarias=7\r\n"
                        "reter_semanais=0\r\n"
                        "reter_mensais=12\r\n"
                        "reter_anuais=0\r\n"))
      << gravado;

  TfrmManTarefa outro(FPasta.Caminho());
  outro.Carregar(secao);
  outro.show();
  // A fresh editor reads the counts back as {7, 0, 12, 0} and applies the same Manter rule.
  // Loading must not mark the task as changed.
  EXPECT_EQ(outro.quadro->quadroRetencao->Retencao(), (TRetencaoIdade{7, 0, 12, 0}));
  EXPECT_FALSE(outro.quadro->edtManter->isEnabled());
  EXPECT_FALSE(outro.Alterado());
}

TEST_F(FrmManTarefa, ConexaoComSenhaQueOArquivoNaoGuardaEhRecusada) {
  TfrmManTarefa editor(FPasta.Caminho());
  editor.Carregar(TvmUtil::CreateGuid());
  TParametrosConexao conexao = CONEXAO;
  // The password is given as UTF-8 bytes.
  conexao.Senha = "senha\xE2\x9C\x93";  // a check mark: not in the code page
  EXPECT_THROW(editor.AplicarConexao(conexao), EvmErro);
  EXPECT_EQ(editor.edtServidor->text(), "");
  EXPECT_EQ(editor.edtSenha->text(), "");
}

}  // namespace
}  // namespace velmarith
