// Failure mail over implicit TLS to a real SMTP server on loopback, and the
// error reporter's events.
#include <gtest/gtest.h>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ReceptorSyslog.h"
#include "Apoio/ServidorSmtp.h"
#include "Erros.h"
#include "IniFile.h"
#include "MensagemEmail.h"
#include "untMain.h"
#include "untUtil.h"

namespace velmarith {
namespace {

using testes::TPastaTemporaria;
using testes::TReceptorSyslog;
using testes::TServidorSmtp;

// One SMTP server is shared by every test in the suite, so each test first reads the current
// message count and checks only the messages added after it.
class EmailTeste : public ::testing::Test {
protected:
  // The server is built once for the whole suite and deleted in TearDownTestSuite, so its message
  // list keeps growing from one test to the next.
  static void SetUpTestSuite() { FServidor = new TServidorSmtp(); }
  static void TearDownTestSuite() {
    delete FServidor;
    FServidor = nullptr;
  }
  // Before each test the account is reset to the right password, so a test that switches to a
  // wrong password, another CA or another host does not carry that into the next test.
  void SetUp() override { FServidor->ConfigurarConta(TServidorSmtp::SENHA); }
  static TServidorSmtp* FServidor;
};
TServidorSmtp* EmailTeste::FServidor = nullptr;

// Returns the value of header ANome from a CRLF-separated message, with any folded continuation
// lines kept, or an empty string when the header is absent. The search needs a CRLF before the
// name, so callers prefix one to the message.
std::string Cabecalho(const std::string& AMensagem, const std::string& ANome) {
  const size_t inicio = AMensagem.find("\r\n" + ANome + ": ");
  if (inicio == std::string::npos) return {};
  // The scan starts just past the CRLF that comes before the name.
  size_t fim = inicio + 2;
  // Folded header lines continue with a blank.
  do fim = AMensagem.find("\r\n", fim + 1); while (fim != std::string::npos && AMensagem[fim + 2] == ' ');
  // The value starts after the CRLF, the name and ": ", which is 4 plus the name's length.
  // Example: in "\r\nTo: a\r\n b\r\nX: y" with ANome "To", inicio is 0 and fim is 11 after one
  // folded line, so substr(6, 5) is "a\r\n b". If no CRLF follows, fim is npos and substr stops at
  // the end.
  return AMensagem.substr(inicio + 4 + ANome.size(), fim - inicio - 4 - ANome.size());
}

TEST_F(EmailTeste, EnvelopeCabecalhosECorpo) {
  const size_t antes = FServidor->Mensagens().size();
  // The recipient list has padding blanks, separators and empty items. The body has non-ASCII
  // letters and an '=' so that quoted-printable encoding is exercised.
  TvmUtil::EnviarEmail(" ana@empresa.test ; bia@empresa.test;;", "EMPRESA AÇÃO<br><br>Falhou = sim", {});
  const auto mensagens = FServidor->Mensagens(antes + 1);
  ASSERT_EQ(mensagens.size(), antes + 1);
  const auto& m = mensagens.back();
  EXPECT_EQ(m.Remetente, TServidorSmtp::REMETENTE);
  EXPECT_EQ(m.Destinatarios, (std::vector<std::string>{TServidorSmtp::REMETENTE, "ana@empresa.test",
                                                       "bia@empresa.test"}))
      << "the sender first, then the recipients in order; empty items skipped";
  // Prefixing a CRLF lets Cabecalho find the first header line as well.
  const std::string dados = "\r\n" + m.Dados;
  EXPECT_EQ(Cabecalho(dados, "From"), "\"VELMARITH - BACKUP\" <backup@velmarith.test>");
  EXPECT_EQ(Cabecalho(dados, "Subject"), "SERVICO DE BACKUP - (Mensagem automatica. Nao responder.)");
  EXPECT_NE(Cabecalho(dados, "To").find("ana@empresa.test"), std::string::npos);
  EXPECT_NE(Cabecalho(dados, "Content-Type").find("multipart/mixed"), std::string::npos);
  EXPECT_NE(dados.find("Content-Type: text/html; charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(dados.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
  EXPECT_NE(dados.find("Content-Disposition: inline\r\n"), std::string::npos);
  EXPECT_NE(dados.find("Content-Description: HTML text\r\n"), std::string::npos);
  // In UTF-8, Ç is C3 87 and Ã is C3 83. In quoted-printable, '=' itself becomes =3D.
  EXPECT_NE(dados.find("EMPRESA A=C3=87=C3=83O<br><br>Falhou =3D sim\r\n"), std::string::npos);
  EXPECT_EQ(dados.find("base64"), std::string::npos) << "no attachment part";
}

TEST_F(EmailTeste, AnexoEmBase64) {
  TPastaTemporaria pasta;
  testes::GravarBytes(pasta / "relatorio.txt", "linha 1\nlinha 2\n");
  const size_t antes = FServidor->Mensagens().size();
  TvmUtil::EnviarEmail("ana@empresa.test", "corpo", {pasta / "relatorio.txt"});
  const auto m = FServidor->Mensagens(antes + 1).back();
  EXPECT_NE(m.Dados.find("filename=\"relatorio.txt\""), std::string::npos);
  // The attachment must appear as the base64 of the file's exact bytes.
  EXPECT_NE(m.Dados.find(CodificarBase64("linha 1\nlinha 2\n")), std::string::npos);
  // A missing attachment file makes the send throw EvmErro instead of sending the mail without it.
  EXPECT_THROW(TvmUtil::EnviarEmail("ana@empresa.test", "corpo", {pasta / "nao_existe.txt"}), EvmErro);
}

// Each case must fail with an EvmErro whose text holds the generic failure phrase and not the
// password in use. The last two cases use the right password, so the real password is checked too.
TEST_F(EmailTeste, FalhasNaoRevelamASenha) {
  struct Caso {
    const char* descricao;
    std::string senha, ca, servidor;
  };
  const Caso casos[] = {
      {"wrong password", "senha-errada-XYZ", "", "localhost"},
      {"certificate of another CA", TServidorSmtp::SENHA, FServidor->CaAlheia(), "localhost"},
      {"host name not in the certificate", TServidorSmtp::SENHA, "", "127.0.0.2"},
  };
  for (const auto& caso : casos) {
    // Each case sets the password, CA and host name that the client is given.
    FServidor->ConfigurarConta(caso.senha, caso.ca, caso.servidor);
    try {
      TvmUtil::EnviarEmail("ana@empresa.test", "x", {});
      ADD_FAILURE() << caso.descricao << ": mail was accepted";
    } catch (const EvmErro& erro) {
      EXPECT_EQ(std::string(erro.what()).find(caso.senha), std::string::npos) << caso.descricao;
      EXPECT_NE(std::string(erro.what()).find("Falha ao enviar e-mail"), std::string::npos);
    }
  }
}

// Blanks, tabs, CR, LF and ';' all separate addresses, and empty items are dropped.
TEST(DividirDestinatarios, BrancosESeparadores) {
  using L = std::vector<std::string>;
  EXPECT_EQ(DividirDestinatarios("a@x ; b@y"), (L{"a@x", "b@y"}));
  EXPECT_EQ(DividirDestinatarios("a@x"), (L{"a@x"}));
  EXPECT_EQ(DividirDestinatarios("a@x;;b@y;"), (L{"a@x", "b@y"}));
  EXPECT_EQ(DividirDestinatarios("a@x\tb@y\r\nc@z"), (L{"a@x", "b@y", "c@z"}));
  EXPECT_TRUE(DividirDestinatarios(" ; ").empty());
}

// Checks the 76-character limit on every encoded line, and checks that a blank just before a line
// break is encoded.
TEST(QuotedPrintable, LinhasCurtasEBrancosNoFim) {
  const std::string longo(200, 'a');
  const std::string codificado = CodificarQuotedPrintable(longo + " \r\nfim");
  // Walks the output one CRLF-separated line at a time. The last piece may have no CRLF.
  for (size_t inicio = 0; inicio < codificado.size();) {
    const size_t fim = codificado.find("\r\n", inicio);
    const size_t tamanho = (fim == std::string::npos ? codificado.size() : fim) - inicio;
    EXPECT_LE(tamanho, 76u);
    inicio = fim == std::string::npos ? codificado.size() : fim + 2;
  }
  // The blank after the 200 'a's is at a line's end, so it must appear as =20 right before the
  // CRLF.
  EXPECT_NE(codificado.find("=20\r\nfim"), std::string::npos) << "a blank at a line's end is encoded";
}

// Adds a temporary install folder, a syslog receiver and a fixed clock to the shared mail server.
class RelatorDeErrosTeste : public EmailTeste {
protected:
  TPastaTemporaria FPasta;
  TReceptorSyslog FLog;
  // 14 Dec 2026 is a Monday, so at 23:30 a task with dia_semana ";1" and horario "23:30" is due.
  TRelogioFixo FRelogio{CriarDataHora(2026, 12, 14, 23, 30)};

  // Writes a due task of unknown type "?" and runs one scheduling pass with no dispatcher, which
  // makes the module report an error.
  void TarefaDesconhecidaVencida() {
    TIniFile(FPasta / "tarefas.ini").WriteStrings("{X}", {{"tipo", "?"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
    TVelmarith_Backup modulo(FPasta.Caminho(), FRelogio, nullptr, std::make_shared<TControleTarefas>());
    modulo.VerificarAgendamentoBackup();
  }
};

// With a recipient configured, the error gives one event and one mail whose body begins with the
// identification followed by two <br>.
TEST_F(RelatorDeErrosTeste, EventoEEmailComIdentificacao) {
  TIniFile(FPasta / "config.ini").WriteStrings("DADOS", {{"identificacao", "LOJA CENTRAL"}, {"destinatarios", "ti@loja.test"}});
  const size_t antes = FServidor->Mensagens().size();
  TarefaDesconhecidaVencida();
  ASSERT_EQ(FLog.ReceberTodos().size(), 1u);
  const auto m = FServidor->Mensagens(antes + 1).back();
  EXPECT_EQ(m.Destinatarios.back(), "ti@loja.test");
  EXPECT_NE(m.Dados.find("LOJA CENTRAL<br><br>Tipo de tarefa desconhecido"), std::string::npos);
}

TEST_F(RelatorDeErrosTeste, SemDestinatariosSoOEvento) {
  const size_t antes = FServidor->Mensagens().size();
  TarefaDesconhecidaVencida();  // no config.ini at all
  EXPECT_EQ(FLog.ReceberTodos().size(), 1u);
  // The server's count must still equal antes, which shows that no mail went out.
  EXPECT_EQ(FServidor->Mensagens(0, 0).size(), antes);
}

// A failure to send the failure mail becomes a second event, from source Velmarith_Backup with
// Tipo 1 and Id 1, and its raw text leaves out the wrong password.
TEST_F(RelatorDeErrosTeste, FalhaDoEmailViraSegundoEventoSemSenha) {
  TIniFile(FPasta / "config.ini").WriteStrings("DADOS", {{"identificacao", "X"}, {"destinatarios", "ti@loja.test"}});
  FServidor->ConfigurarConta("senha-errada-XYZ");
  TarefaDesconhecidaVencida();
  // Waits up to two seconds, because the second event only comes after the mail attempt.
  const auto eventos = FLog.ReceberTodos(std::chrono::seconds(2));
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_EQ(eventos[1].Fonte, "Velmarith_Backup");
  EXPECT_EQ(eventos[1].Tipo, 1);
  EXPECT_EQ(eventos[1].Id, 1);
  EXPECT_NE(eventos[1].Mensagem.find("Falha ao enviar e-mail"), std::string::npos);
  EXPECT_EQ(eventos[1].Bruto.find("senha-errada-XYZ"), std::string::npos);
}

}  // namespace
}  // namespace velmarith
