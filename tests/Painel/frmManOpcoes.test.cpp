// The options dialog against a real config.ini.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "Windows1252.h"
#include "untManOpcoes.h"

namespace velmarith {
namespace {

using testes::AoAbrirMensagem;
using testes::AoAbrirModal;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TMensagem;

// Each test gets a fresh temporary folder, and the dialog reads and writes config.ini inside it.
class FrmManOpcoes : public ::testing::Test {
 protected:
  std::string Arquivo() const { return FPasta / "config.ini"; }
  testes::TPastaTemporaria FPasta;
};

TEST_F(FrmManOpcoes, StoresUpperCaseIdentificationAndOneLineOfRecipients) {
  // The lines use CRLF endings, and the unrelated key outra must come back unchanged after the
  // save.
  GravarBytes(Arquivo(), "[DADOS]\r\nidentificacao=ANTIGA\r\noutra=fica\r\n");
  TfrmManOpcoes opcoes(FPasta.Caminho());
  bool resultado = false;
  // Executar blocks in the modal loop, so the action is registered first and later runs from a
  // timer once the dialog is visible.
  AoAbrirModal<TfrmManOpcoes>([](TfrmManOpcoes* A) {
    EXPECT_EQ(A->edtIdentificacaoGeral->text(), "ANTIGA");
    A->edtIdentificacaoGeral->clear();
    // The text is typed in lower case with an accent; it is stored upper-cased, as MATRIZ SÃO
    // PAULO, in Windows-1252.
    testes::Digitar(A->edtIdentificacaoGeral, "matriz são paulo");
    A->edtDestinatarios->setFocus();
    testes::Digitar(A->edtDestinatarios, "ti@empresa.com; ");
    A->edtDestinatarios->insertPlainText("dono@empresa.com\r\nsuporte@empresa.com");
    testes::Capturar(A, "frmManOpcoes_preenchido");
    // Enter in the multi-line recipients box confirms the dialog instead of adding a line.
    QTest::keyClick(A->edtDestinatarios, Qt::Key_Return);  // Enter confirms
  });
  resultado = opcoes.Executar();
  EXPECT_TRUE(resultado);
  // The identification is replaced in place, and destinatarios is appended at the end of the DADOS
  // section.
  EXPECT_EQ(
      LerBytes(Arquivo()),
      Utf8ParaWindows1252("[DADOS]\r\nidentificacao=MATRIZ SÃO PAULO\r\noutra=fica\r\n"
                          "destinatarios=ti@empresa.com;dono@empresa.com;suporte@empresa.com\r\n"));
}

TEST_F(FrmManOpcoes, ValidationsInOrderAndBlanksOnlyRecipientsStoredEmpty) {
  // With no file yet, the dialog is shown without a modal loop, so a click on Confirm returns at
  // once and Resultado can be read.
  TfrmManOpcoes opcoes(FPasta.Caminho());
  opcoes.Carregar();
  opcoes.show();
  // Each step fills the field that failed before, so the next validation message appears:
  // identification first, then recipients.
  const std::pair<std::function<void()>, const char*> passos[] = {
      {[] {}, "Informe a identificação geral."},
      {[&] { opcoes.edtIdentificacaoGeral->setText("X"); },
       "Informe o(s) destinatário(s) que receberão os logs de backup."},
  };
  for (const auto& [preparar, texto] : passos) {
    preparar();
    TMensagem mensagem;
    AoAbrirMensagem(mensagem);
    opcoes.btnConfirmar->click();
    EXPECT_EQ(mensagem.Texto, QString::fromUtf8(texto));
    EXPECT_FALSE(opcoes.Resultado());
    // A refused confirmation writes nothing, so the file still reads as empty.
    EXPECT_EQ(LerBytes(Arquivo()), "");
  }
  // Blank-only recipients pass validation but are stored as an empty value.
  opcoes.edtDestinatarios->setPlainText("   ");
  opcoes.btnConfirmar->click();
  EXPECT_TRUE(opcoes.Resultado());
  EXPECT_EQ(LerBytes(Arquivo()), "[DADOS]\r\nidentificacao=X\r\ndestinatarios=\r\n");
}

TEST_F(FrmManOpcoes, CancelReturnsFalseAndWritesNothing) {
  // Both ways of leaving, the Cancel button and Escape, must return false and leave the file
  // unwritten.
  for (const bool escape : {false, true}) {
    TfrmManOpcoes opcoes(FPasta.Caminho());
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

// The dialog stands in the middle of the screen, not over a main window
// that is still small in the upper left corner (as it is at start-up).
TEST_F(FrmManOpcoes, OpensInTheMiddleOfTheScreen) {
  QWidget principal;
  // The parent is 320x200 at the top-left corner, so a dialog centred on its parent would land far
  // from the middle of the screen.
  principal.setGeometry(0, 0, 320, 200);
  principal.show();
  TfrmManOpcoes opcoes(FPasta.Caminho(), &principal);
  QRect lugar;
  AoAbrirModal<TfrmManOpcoes>([&lugar](TfrmManOpcoes* A) {
    lugar = A->geometry();
    A->btnCancelar->click();
  });
  opcoes.Executar();
  const QPoint meio = principal.screen()->availableGeometry().center();
  // The dialog's centre may lie at most 8 pixels (Manhattan distance) from the centre of the
  // screen's available area.
  EXPECT_LE((lugar.center() - meio).manhattanLength(), 8) << lugar.x() << "," << lugar.y();
}

}  // namespace
}  // namespace velmarith
