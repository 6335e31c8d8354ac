// The options dialog against a real config.ini.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <tuple>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServidorMudo.h"
#include "Apoio/ServidorSmtp.h"
#include "ApoioQt.h"
#include "Comum/ContaEmail.h"
#include "Comum/IniFile.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "untManOpcoes.h"

namespace velmarith {
namespace {

using testes::AoAbrirMensagem;
using testes::AoAbrirModal;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TMensagem;

// Fixture giving each test its own temporary folder, which the dialog receives as its folder and
// which holds the config.ini the tests read back byte for byte.
class FrmManOpcoes : public ::testing::Test {
 protected:
  // The mail account's file of the installation is the test's own.
  void SetUp() override { ::setenv("VELMARITH_ETC", FPasta.Caminho().c_str(), 1); }
  // Removing the variable keeps a later test from seeing a folder that this fixture's temporary
  // folder no longer backs.
  void TearDown() override { ::unsetenv("VELMARITH_ETC"); }
  // The dialog is built with FPasta.Caminho(), so this is the file it reads on load and writes on
  // confirm.
  std::string Arquivo() const { return FPasta / "config.ini"; }
  testes::TPastaTemporaria FPasta;
};

// Existing keys keep their place, the identification is written in upper case and the recipients
// end up as one line joined by ';'.
TEST_F(FrmManOpcoes, GravaIdentificacaoEmMaiusculasEUmaLinhaDeDestinatarios) {
  GravarBytes(Arquivo(), "[DADOS]\r\nidentificacao=ANTIGA\r\noutra=fica\r\n");
  TfrmManOpcoes opcoes(FPasta.Caminho());
  bool resultado = false;
  // Executar blocks in the modal loop, so the answer must be registered before it is called; the
  // callback then runs while the dialog is open.
  AoAbrirModal<TfrmManOpcoes>([](TfrmManOpcoes* A) {
    EXPECT_EQ(A->edtIdentificacaoGeral->text(), "ANTIGA");
    A->edtIdentificacaoGeral->clear();
    // Upper case covers accented letters too: "são" is expected back as "SÃO".
    testes::Digitar(A->edtIdentificacaoGeral, "matriz são paulo");
    A->edtDestinatarios->setFocus();
    testes::Digitar(A->edtDestinatarios, "ti@empresa.com; ");
    // A CRLF break and the "; " typed before both become a bare ';' in the written line, so line
    // breaks and blanks count as separators.
    A->edtDestinatarios->insertPlainText("dono@empresa.com\r\nsuporte@empresa.com");
    testes::Capturar(A, "frmManOpcoes_preenchido");
    QTest::keyClick(A->edtDestinatarios, Qt::Key_Return);  // Enter confirms
  });
  resultado = opcoes.Executar();
  EXPECT_TRUE(resultado);
  // Utf8ParaWindows1252 turns the expected text into the file's code page, so "Ã" is a single
  // byte; "outra=fica" stays in place and the new destinatarios key is appended after it.
  EXPECT_EQ(
      LerBytes(Arquivo()),
      Utf8ParaWindows1252("[DADOS]\r\nidentificacao=MATRIZ SÃO PAULO\r\noutra=fica\r\n"
                          "destinatarios=ti@empresa.com;dono@empresa.com;suporte@empresa.com\r\n"));
}

TEST_F(FrmManOpcoes, ValidacoesEmOrdemEDestinatariosEmBrancoGravadosVazios) {
  // Shown modeless instead of run, so each click returns at once and Resultado() can be checked
  // between steps.
  TfrmManOpcoes opcoes(FPasta.Caminho());
  opcoes.Carregar();
  opcoes.show();
  // Both problems at once, the focus on the first one's box.
  const std::tuple<std::function<void()>, const char*, QWidget*> passos[] = {
      {[] {},
       "Corrija antes de confirmar:\n• Informe a identificação geral.\n"
       "• Informe o(s) destinatário(s) que receberão os logs de backup.",
       opcoes.edtIdentificacaoGeral},
      {[&] { opcoes.edtIdentificacaoGeral->setText("X"); },
       "Informe o(s) destinatário(s) que receberão os logs de backup.", opcoes.edtDestinatarios},
  };
  // With two problems the message carries a header and bullets; with one left it is the bare
  // sentence, as the second step expects.
  for (const auto& [preparar, texto, foco] : passos) {
    preparar();
    // Moving the focus away first proves that the validation itself puts it on the first faulty
    // box.
    opcoes.btnCancelar->setFocus();
    TMensagem mensagem;
    AoAbrirMensagem(mensagem);
    opcoes.btnConfirmar->click();
    EXPECT_EQ(mensagem.Texto, QString::fromUtf8(texto));
    EXPECT_EQ(opcoes.focusWidget(), foco);
    EXPECT_FALSE(opcoes.Resultado());
    // A refused confirmation writes nothing, not even the key that was already valid.
    EXPECT_EQ(LerBytes(Arquivo()), "");
  }
  // Blanks pass the recipients check that an empty box failed, yet the key is written with no
  // value.
  opcoes.edtDestinatarios->setPlainText("   ");
  opcoes.btnConfirmar->click();
  EXPECT_TRUE(opcoes.Resultado());
  // With no file beforehand, the section is created with the keys in this order.
  EXPECT_EQ(LerBytes(Arquivo()), "[DADOS]\r\nidentificacao=X\r\ndestinatarios=\r\n");
}

TEST_F(FrmManOpcoes, CancelarRetornaFalsoENaoGravaNada) {
  // Both ways of cancelling are tried, each with a fresh dialog.
  for (const bool escape : {false, true}) {
    TfrmManOpcoes opcoes(FPasta.Caminho());
    // The flag is captured by value because the callback runs later, inside Executar.
    AoAbrirModal<TfrmManOpcoes>([escape](TfrmManOpcoes* A) {
      testes::Digitar(A->edtIdentificacaoGeral, "x");
      A->edtDestinatarios->setPlainText("a@x.com");
      if (escape)
        QTest::keyClick(A, Qt::Key_Escape);
      else
        A->btnCancelar->click();
    });
    EXPECT_FALSE(opcoes.Executar());
    EXPECT_EQ(LerBytes(Arquivo()), "");
  }
}

// The summary's time is written after the existing keys, and only once set;
// unchecking it leaves the key empty (no summary).
TEST_F(FrmManOpcoes, HorarioDoResumoDiarioDepoisDasChavesExistentes) {
  GravarBytes(Arquivo(), "[DADOS]\r\nidentificacao=LOJA\r\ndestinatarios=ti@loja.test\r\n");
  // A set time is written as HH:MM; unchecking writes the key with an empty value.
  const std::pair<std::optional<QTime>, const char*> passos[] = {
      {QTime(7, 30), "resumo_diario=07:30\r\n"},
      {std::nullopt, "resumo_diario=\r\n"},
  };
  // Each round's new dialog reads the file the round before wrote, so the second round replaces
  // the existing resumo_diario line instead of adding another.
  for (const auto& [horario, linha] : passos) {
    TfrmManOpcoes opcoes(FPasta.Caminho());
    opcoes.Carregar();
    // After loading, the time box is enabled exactly when the check box is checked.
    EXPECT_EQ(opcoes.edtResumoDiario->isEnabled(), opcoes.chkResumoDiario->isChecked());
    opcoes.chkResumoDiario->setChecked(horario.has_value());
    if (horario) opcoes.edtResumoDiario->setTime(*horario);
    opcoes.btnConfirmar->click();
    ASSERT_TRUE(opcoes.Resultado());
    EXPECT_EQ(
        LerBytes(Arquivo()),
        std::string("[DADOS]\r\nidentificacao=LOJA\r\ndestinatarios=ti@loja.test\r\n") + linha);
  }
}

// The account on a real TLS mail server: the stored password is never shown
// and is written scrambled; "Testar e-mail" shows the server's own reply, and
// a refused login the server's refusal.
TEST_F(FrmManOpcoes, ContaDeEmailEditadaEmbaralhadaETestadaNoServidor) {
  testes::TServidorSmtp servidor;  // its email.ini holds the password in clear
  const std::string email = servidor.PastaInstalacao() + "email.ini";
  TfrmManOpcoes opcoes(FPasta.Caminho());
  opcoes.Carregar();
  opcoes.show();
  // The rest of the test needs an editable account, so a failure here stops it.
  ASSERT_TRUE(opcoes.ContaEditavel());
  EXPECT_EQ(opcoes.edtRemetente->text(), testes::TServidorSmtp::REMETENTE);
  EXPECT_EQ(opcoes.edtServidorEmail->text(), "localhost");
  EXPECT_EQ(opcoes.edtPortaEmail->value(), servidor.Porta());
  // A password is stored in the account file, yet the box starts empty and only the placeholder
  // hints at it.
  EXPECT_TRUE(opcoes.edtSenhaEmail->text().isEmpty()) << "the stored password is never shown";
  EXPECT_FALSE(opcoes.edtSenhaEmail->placeholderText().isEmpty());

  opcoes.edtIdentificacaoGeral->setText("LOJA");
  opcoes.edtDestinatarios->setPlainText("ti@loja.test");
  // The server's queue id equals the number of messages it had before: with none received, antes
  // is 0 and the reply reads "queued as 0".
  const size_t antes = servidor.Mensagens().size();
  TMensagem resposta;
  AoAbrirMensagem(resposta);
  opcoes.btnTestarEmail->click();
  // The send does not finish inside click(), so the test polls until the message box has been
  // shown.
  ASSERT_TRUE(testes::EsperarAte([&] { return resposta.Mostrada; }));
  EXPECT_EQ(resposta.Icone, QMessageBox::Information);
  EXPECT_EQ(resposta.Titulo, "Testar e-mail");
  EXPECT_EQ(resposta.Texto, QStringLiteral("E-mail de teste enviado.\nResposta do servidor: "
                                           "250 2.0.0 Ok: queued as %1")
                                .arg(antes));
  const auto mensagens = servidor.Mensagens(antes + 1);
  // Exactly one new message arrived, and it went to the recipients typed in the dialog.
  ASSERT_EQ(mensagens.size(), antes + 1);
  EXPECT_EQ(mensagens.back().Destinatarios.back(), "ti@loja.test");

  // A typed password replaces the stored one for the test send.
  opcoes.edtSenhaEmail->setText("senha-errada-XYZ");
  TMensagem recusa;
  AoAbrirMensagem(recusa);
  opcoes.btnTestarEmail->click();
  ASSERT_TRUE(testes::EsperarAte([&] { return recusa.Mostrada; }));
  EXPECT_EQ(recusa.Icone, QMessageBox::Critical);
  EXPECT_EQ(recusa.Titulo, "Testar e-mail");
  EXPECT_TRUE(recusa.Texto.startsWith(
      QStringLiteral("Não foi possível enviar o e-mail de teste por localhost:%1.\nDetalhe: ")
          .arg(servidor.Porta())))
      << recusa.Texto.toStdString();
  EXPECT_TRUE(recusa.Texto.contains("resposta do servidor: 535")) << recusa.Texto.toStdString();
  // The refusal text carries the server's 535 reply but never the typed password.
  EXPECT_FALSE(recusa.Texto.contains("senha-errada-XYZ"));

  opcoes.edtSenhaEmail->clear();  // keeps the stored one
  // With the box cleared, confirming writes the stored password back, scrambled.
  opcoes.btnConfirmar->click();
  ASSERT_TRUE(opcoes.Resultado());
  const std::string bytes = LerBytes(email);
  EXPECT_EQ(bytes.find(testes::TServidorSmtp::SENHA), std::string::npos) << bytes;
  const TIniFile gravado(email);
  // The default "?" tells an absent key from an empty one: "" means senha is still present but
  // holds no value.
  EXPECT_EQ(gravado.ReadString("EMAIL", "senha", "?"), "");
  EXPECT_EQ(gravado.ReadString("EMAIL", "senha_embaralhada", ""),
            TvmUtil::EncodeString(testes::TServidorSmtp::SENHA));
  using P = std::filesystem::perms;
  // Masked with all, the mode must be exactly owner read and write.
  EXPECT_EQ(std::filesystem::status(email).permissions() & P::all, P::owner_read | P::owner_write);
  // The service's mailer reads the scrambled password.
  EXPECT_EQ(LerContaEmail(email).Senha, testes::TServidorSmtp::SENHA);
  // The mail path outside the dialog decodes the scrambled key and reaches the same server,
  // raising the count to antes + 2.
  TvmUtil::EnviarEmail("ti@loja.test", "depois de gravada", {});
  EXPECT_EQ(servidor.Mensagens(antes + 2).size(), antes + 2);
}

// A server that accepts the connection and never answers: the dialog stays
// responsive while the test waits, the button cancels it within about a
// second (curl asks about once a second), and closing the dialog meanwhile
// stops it too.
TEST_F(FrmManOpcoes, TesteDeEmailNumServidorMudoNaoPrendeAJanelaECancela) {
  testes::TServidorMudo mudo;
  const std::string conta = FPasta / "email.ini";
  // The account is written with port 465 and then that one key is overwritten with the silent
  // server's port.
  GravarContaEmail(conta, {"backup@loja.test", "127.0.0.1", "x", "", 465});
  TIniFile(conta).WriteString("EMAIL", "porta", std::to_string(mudo.Porta()));
  for (const bool fecharDialogo : {false, true}) {
    SCOPED_TRACE(fecharDialogo ? "fechando o diálogo" : "botão Cancelar teste");
    // The account file is passed explicitly, with no parent widget.
    TfrmManOpcoes opcoes(FPasta.Caminho(), nullptr, conta);
    opcoes.Carregar();
    opcoes.edtDestinatarios->setPlainText("ti@loja.test");
    opcoes.show();
    // Counting connections before each round makes the second round wait for a new one.
    const int antes = mudo.Aceitas();
    opcoes.btnTestarEmail->click();
    // The test counts as running as soon as click() returns, before any reply.
    ASSERT_TRUE(opcoes.TestandoEmail());
    // The server took the connection and keeps silent; the window goes on.
    ASSERT_TRUE(testes::EsperarAte([&] { return mudo.Aceitas() > antes; }));
    // A zero-delay timer that fires within a second proves the event loop keeps running during the
    // send.
    bool disparou = false;
    QTimer::singleShot(0, [&] { disparou = true; });
    ASSERT_TRUE(testes::EsperarAte([&] { return disparou; }, 1000));
    EXPECT_TRUE(opcoes.TestandoEmail());
    EXPECT_EQ(opcoes.btnTestarEmail->text(), "Cancelar teste");
    EXPECT_TRUE(
        opcoes.lblTesteEmail->text().startsWith("Enviando o e-mail de teste por 127.0.0.1:"))
        << opcoes.lblTesteEmail->text().toStdString();

    QElapsedTimer relogio;
    relogio.start();
    // Closing the dialog stops the test synchronously: both checks hold right after the click.
    if (fecharDialogo) {
      opcoes.btnCancelar->click();
      EXPECT_FALSE(opcoes.TestandoEmail());
      EXPECT_FALSE(opcoes.isVisible());
    } else {
      // The same button, now labelled "Cancelar teste", cancels the send.
      opcoes.btnTestarEmail->click();
      ASSERT_TRUE(testes::EsperarAte([&] { return !opcoes.TestandoEmail(); }, 5000));
      EXPECT_EQ(opcoes.lblTesteEmail->text(), "Teste de e-mail cancelado.");
      EXPECT_EQ(opcoes.btnTestarEmail->text(), "Testar e-mail");
      EXPECT_TRUE(opcoes.btnTestarEmail->isEnabled());
    }
    // Either way the cancel must end well within the 5000 ms the wait allows.
    EXPECT_LT(relogio.elapsed(), 3000);
  }
}

// An account file this user may not write is left alone: the dialog says
// where it lives. One that does not exist yet is created private.
TEST_F(FrmManOpcoes, ArquivoDaContaDeEmailSemEscritaOuNovo) {
  // The folder nao_existe is never created, so this account file cannot be written.
  const std::string longe = FPasta / "nao_existe/email.ini";
  TfrmManOpcoes bloqueada(FPasta.Caminho(), nullptr, longe);
  bloqueada.Carregar();
  EXPECT_FALSE(bloqueada.ContaEditavel());
  EXPECT_FALSE(bloqueada.edtRemetente->isEnabled());
  EXPECT_TRUE(bloqueada.lblContaEmail->text().contains(QString::fromStdString(longe)));
  bloqueada.edtIdentificacaoGeral->setText("X");
  bloqueada.edtDestinatarios->setPlainText("a@x");
  bloqueada.btnConfirmar->click();
  // Confirming still succeeds for config.ini while the account file is left uncreated.
  EXPECT_TRUE(bloqueada.Resultado());
  EXPECT_FALSE(std::filesystem::exists(longe));

  const std::string nova = FPasta / "email.ini";
  TfrmManOpcoes opcoes(FPasta.Caminho(), nullptr, nova);
  opcoes.Carregar();
  ASSERT_TRUE(opcoes.ContaEditavel());
  opcoes.edtIdentificacaoGeral->setText("X");
  opcoes.edtDestinatarios->setPlainText("a@x");
  opcoes.edtRemetente->setText("backup@loja.test");
  opcoes.edtServidorEmail->setText("smtp.loja.test");
  opcoes.edtSenhaEmail->setText("pw-nova");
  opcoes.btnConfirmar->click();
  ASSERT_TRUE(opcoes.Resultado());
  using P = std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(nova).permissions() & P::all, P::owner_read | P::owner_write);
  EXPECT_EQ(LerBytes(nova).find("pw-nova"), std::string::npos);
  const TContaEmail conta = LerContaEmail(nova);
  EXPECT_EQ(conta.Servidor, "smtp.loja.test");
  // The port box is never touched, so a new account is written with 465.
  EXPECT_EQ(conta.Porta, 465);
  EXPECT_EQ(conta.Senha, "pw-nova");
}

// The dialog stands in the middle of the screen, not over a main window
// that is still small in the upper left corner (as it is at start-up).
TEST_F(FrmManOpcoes, AbreNoMeioDaTela) {
  QWidget principal;
  // A small window in the upper left corner stands in for the main window at start-up.
  principal.setGeometry(0, 0, 320, 200);
  principal.show();
  TfrmManOpcoes opcoes(FPasta.Caminho(), &principal);
  QRect lugar;
  // The geometry is read while the dialog is modal, then the dialog is cancelled.
  AoAbrirModal<TfrmManOpcoes>([&lugar](TfrmManOpcoes* A) {
    lugar = A->geometry();
    A->btnCancelar->click();
  });
  opcoes.Executar();
  const QPoint meio = principal.screen()->availableGeometry().center();
  // The dialog's centre may lie at most 8 pixels (Manhattan) from the centre of the screen's
  // available area.
  EXPECT_LE((lugar.center() - meio).manhattanLength(), 8) << lugar.x() << "," << lugar.y();
}

}  // namespace
}  // namespace velmarith
