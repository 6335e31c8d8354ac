// Failure mail over implicit TLS to a real SMTP server on loopback, and the
// error reporter's events.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "Agenda/untMain.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ReceptorSyslog.h"
#include "Apoio/ServidorSmtp.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/IniFile.h"
#include "Comum/MensagemEmail.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

using testes::TPastaTemporaria;
using testes::TReceptorSyslog;
using testes::TServidorSmtp;

// One SMTP server is shared by the whole suite. Tests count the messages already there and inspect
// only the ones that arrive after that count.
class EmailTeste : public ::testing::Test {
 protected:
  // The server is created once per suite and deleted in TearDownTestSuite, so messages from
  // earlier tests stay in its list.
  static void SetUpTestSuite() { FServidor = new TServidorSmtp(); }
  static void TearDownTestSuite() {
    delete FServidor;
    FServidor = nullptr;
  }
  // Each test starts with the correct password, so a case that configures a wrong password, a
  // foreign CA or another host name affects only its own test.
  void SetUp() override { FServidor->ConfigurarConta(TServidorSmtp::SENHA); }
  static TServidorSmtp* FServidor;
};
TServidorSmtp* EmailTeste::FServidor = nullptr;

// Gives the value of header ANome, including folded continuation lines, or an empty string if the
// header is missing. A CRLF must come before the name, which is why callers prefix one.
std::string Cabecalho(const std::string& AMensagem, const std::string& ANome) {
  const size_t inicio = AMensagem.find("\r\n" + ANome + ": ");
  if (inicio == std::string::npos) return {};
  // Starts the search for the closing CRLF just after the leading one.
  size_t fim = inicio + 2;
  // Folded header lines continue with a blank.
  do fim = AMensagem.find("\r\n", fim + 1);
  while (fim != std::string::npos && AMensagem[fim + 2] == ' ');
  // Skips the CRLF, the name and ": ", which is 4 plus the name's length. Example: in "\r\nTo:
  // a\r\n b\r\nX: y", fim moves past the folded " b" to 11, so the result is substr(6, 5), "a\r\n
  // b". With no closing CRLF, fim is npos and substr runs to the end.
  return AMensagem.substr(inicio + 4 + ANome.size(), fim - inicio - 4 - ANome.size());
}

TEST_F(EmailTeste, EnvelopeCabecalhosECorpo) {
  const size_t antes = FServidor->Mensagens().size();
  // Blanks, an empty item and a trailing separator test the address split. The accented letters
  // and the '=' test quoted-printable.
  TvmUtil::EnviarEmail(" ana@empresa.test ; bia@empresa.test;;", "EMPRESA AÇÃO<br><br>Falhou = sim",
                       {});
  const auto mensagens = FServidor->Mensagens(antes + 1);
  ASSERT_EQ(mensagens.size(), antes + 1);
  const auto& m = mensagens.back();
  EXPECT_EQ(m.Remetente, TServidorSmtp::REMETENTE);
  EXPECT_EQ(m.Destinatarios, (std::vector<std::string>{TServidorSmtp::REMETENTE, "ana@empresa.test",
                                                       "bia@empresa.test"}))
      << "the sender first, then the recipients in order; empty items skipped";
  // The leading CRLF lets the first header line match Cabecalho's search.
  const std::string dados = "\r\n" + m.Dados;
  EXPECT_EQ(Cabecalho(dados, "From"), "\"VELMARITH - BACKUP\" <backup@velmarith.test>");
  EXPECT_EQ(Cabecalho(dados, "Subject"),
            "SERVICO DE BACKUP - (Mensagem automatica. Nao responder.)");
  EXPECT_NE(Cabecalho(dados, "To").find("ana@empresa.test"), std::string::npos);
  EXPECT_NE(Cabecalho(dados, "Content-Type").find("multipart/mixed"), std::string::npos);
  EXPECT_NE(dados.find("Content-Type: text/html; charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(dados.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
  EXPECT_NE(dados.find("Content-Disposition: inline\r\n"), std::string::npos);
  EXPECT_NE(dados.find("Content-Description: HTML text\r\n"), std::string::npos);
  // Ç and Ã are C3 87 and C3 83 in UTF-8. A literal '=' must be escaped as =3D.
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
  // The attachment part must hold the base64 of the file's bytes exactly.
  EXPECT_NE(m.Dados.find(CodificarBase64("linha 1\nlinha 2\n")), std::string::npos);
  // Naming a file that does not exist makes the send throw EvmErro.
  EXPECT_THROW(TvmUtil::EnviarEmail("ana@empresa.test", "corpo", {pasta / "nao_existe.txt"}),
               EvmErro);
}

// Every case must throw EvmErro with the generic failure phrase and without the password in use.
// Two cases use the real password, so that one must not leak either.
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

// Any mix of blanks, tabs, CR, LF and ';' separates addresses. Empty pieces give no entry, so " ;
// " gives none.
TEST(DividirDestinatarios, BrancosESeparadores) {
  using L = std::vector<std::string>;
  EXPECT_EQ(DividirDestinatarios("a@x ; b@y"), (L{"a@x", "b@y"}));
  EXPECT_EQ(DividirDestinatarios("a@x"), (L{"a@x"}));
  EXPECT_EQ(DividirDestinatarios("a@x;;b@y;"), (L{"a@x", "b@y"}));
  EXPECT_EQ(DividirDestinatarios("a@x\tb@y\r\nc@z"), (L{"a@x", "b@y", "c@z"}));
  EXPECT_TRUE(DividirDestinatarios(" ; ").empty());
}

// Every CRLF-separated line of the encoded text must be at most 76 characters, and a trailing
// blank must be encoded.
TEST(QuotedPrintable, LinhasCurtasEBrancosNoFim) {
  const std::string longo(200, 'a');
  const std::string codificado = CodificarQuotedPrintable(longo + " \r\nfim");
  // The final piece has no CRLF, so its end is the string's end.
  for (size_t inicio = 0; inicio < codificado.size();) {
    const size_t fim = codificado.find("\r\n", inicio);
    const size_t tamanho = (fim == std::string::npos ? codificado.size() : fim) - inicio;
    EXPECT_LE(tamanho, 76u);
    inicio = fim == std::string::npos ? codificado.size() : fim + 2;
  }
  // The blank ends the long line, so it must become =20 just before the CRLF.
  EXPECT_NE(codificado.find("=20\r\nfim"), std::string::npos)
      << "a blank at a line's end is encoded";
}

// Adds a temporary install folder, a syslog receiver and a clock fixed at Monday 14 Dec 2026 23:30
// to the shared server.
class RelatorDeErrosTeste : public EmailTeste {
 protected:
  TPastaTemporaria FPasta;
  TReceptorSyslog FLog;
  TRelogioFixo FRelogio{CriarDataHora(2026, 12, 14, 23, 30)};

  // Writes a task of unknown type that is due now (";1", "23:30") and runs one scheduling pass
  // with no dispatcher. The unknown type yields the error "Tipo de tarefa desconhecido".
  void TarefaDesconhecidaVencida() {
    TIniFile(FPasta / "tarefas.ini")
        .WriteStrings("{X}", {{"tipo", "?"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
    TVelmarith_Backup modulo(FPasta.Caminho(), FRelogio, nullptr,
                             std::make_shared<TControleTarefas>());
    modulo.VerificarAgendamentoBackup();
  }
};

// The error gives exactly one event and a mail to the configured recipient, whose body starts with
// the identification and two <br>.
TEST_F(RelatorDeErrosTeste, EventoEEmailComIdentificacao) {
  TIniFile(FPasta / "config.ini")
      .WriteStrings("DADOS",
                    {{"identificacao", "LOJA CENTRAL"}, {"destinatarios", "ti@loja.test"}});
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
  // The count must not have grown, because without config.ini there is no one to mail.
  EXPECT_EQ(FServidor->Mensagens(0, 0).size(), antes);
}

// Sending with a wrong password fails, and that failure becomes a second event with source
// Velmarith_Backup, Tipo 1 and Id 1. The raw event text must not hold the wrong password.
TEST_F(RelatorDeErrosTeste, FalhaDoEmailViraSegundoEventoSemSenha) {
  TIniFile(FPasta / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "X"}, {"destinatarios", "ti@loja.test"}});
  FServidor->ConfigurarConta("senha-errada-XYZ");
  TarefaDesconhecidaVencida();
  // Allows two seconds for the second event, which follows the mail attempt.
  const auto eventos = FLog.ReceberTodos(std::chrono::seconds(2));
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_EQ(eventos[1].Fonte, "Velmarith_Backup");
  EXPECT_EQ(eventos[1].Tipo, 1);
  EXPECT_EQ(eventos[1].Id, 1);
  EXPECT_NE(eventos[1].Mensagem.find("Falha ao enviar e-mail"), std::string::npos);
  EXPECT_EQ(eventos[1].Bruto.find("senha-errada-XYZ"), std::string::npos);
}

// A database job whose failure text carries HTML's own characters.
class TDespachoFalhaBanco final : public TDespachoTarefas {
 public:
  // Identifiers of the file tasks handed to ExecutarArquivos, in call order.
  std::vector<std::string> Arquivos;
  void ExecutarArquivos(const TTarefaArquivo& T) override { Arquivos.push_back(T.Identificador); }
  // Reports a failure at once, with text holding <, >, &, ' and " so that HTML escaping of the
  // mail body can be checked.
  void IniciarBanco(const TTarefaBanco& T, TvmOnException AOnException) override {
    AOnException("TvmBackupDataBaseThread",
                 T.Identificacao + " / ERP / Table 'erp.<vendas>' & \"itens\"");
  }
};

// The identification "M&M" and the error text must both be HTML-escaped in the body: & becomes
// &amp;, ' becomes &#39;, < and > become &lt; and &gt;, and " becomes &quot;.
TEST_F(RelatorDeErrosTeste, TextoDoErroEscapadoNoCorpoHtml) {
  TIniFile(FPasta / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "M&M"}, {"destinatarios", "ti@loja.test"}});
  TIniFile(FPasta / "tarefas.ini")
      .WriteStrings("{B}",
                    {{"tipo", "Banco de dados"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  const size_t antes = FServidor->Mensagens().size();
  {
    // The module sits in its own block so it is destroyed before the server's messages are read.
    TVelmarith_Backup modulo(FPasta.Caminho(), FRelogio, std::make_unique<TDespachoFalhaBanco>(),
                             std::make_shared<TControleTarefas>());
    modulo.VerificarAgendamentoBackup();
  }
  std::string corpo = FServidor->Mensagens(antes + 1).back().Dados;
  // Only soft breaks are removed. The expected text has no characters that quoted-printable
  // escapes, so no further decoding is needed.
  for (size_t quebra; (quebra = corpo.find("=\r\n")) != std::string::npos;)
    corpo.erase(quebra, 3);  // soft breaks
  EXPECT_NE(
      corpo.find(
          "M&amp;M<br><br>{B} / ERP / Table &#39;erp.&lt;vendas&gt;&#39; &amp; &quot;itens&quot;"),
      std::string::npos)
      << corpo;
}

// email.ini is checked for its permission bits. Owner-only access gives no event. Group or other
// read access gives exactly one event of Tipo 2 naming the file, even after ServiceStart and three
// timer ticks.
TEST_F(RelatorDeErrosTeste, EmailIniLegivelPorOutrosAvisaUmaVezPorInicio) {
  const std::string email = FServidor->PastaInstalacao() + "email.ini";
  using P = std::filesystem::perms;
  struct Caso {
    P modo;
    bool aviso;
  };
  const Caso casos[] = {{P::owner_read | P::owner_write, false},
                        {P::owner_read | P::owner_write | P::group_read, true},
                        {P::owner_read | P::owner_write | P::others_read, true}};
  for (const auto& caso : casos) {
    std::filesystem::permissions(email, caso.modo);
    TVelmarith_Backup modulo(FPasta.Caminho(), FRelogio, nullptr,
                             std::make_shared<TControleTarefas>());
    bool ok = false;
    modulo.ServiceStart(ok);
    // Three ticks, one second apart, show that the warning is not repeated on each tick.
    for (int s = 0; s < 3; ++s) {
      FRelogio.Definir(CriarDataHora(2026, 12, 14, 10, 0, s));
      modulo.TimerTimer();
    }
    const auto eventos = FLog.ReceberTodos();
    ASSERT_EQ(eventos.size(), caso.aviso ? 1u : 0u) << static_cast<int>(caso.modo);
    if (caso.aviso) {
      EXPECT_EQ(eventos[0].Tipo, 2);
      EXPECT_NE(eventos[0].Mensagem.find(email), std::string::npos);
    }
  }
  // Restores owner-only access so later tests see no warning.
  std::filesystem::permissions(email, P::owner_read | P::owner_write);
}

// The HTML body of a mail as its reader sees it: quoted-printable undone.
std::string CorpoDecodificado(const std::string& ADados) {
  // Finds the quoted-printable part. Its body begins after the blank line that ends the part's
  // headers.
  const size_t parte = ADados.find("quoted-printable\r\n");
  if (parte == std::string::npos) return {};
  const size_t inicio = ADados.find("\r\n\r\n", parte) + 4;
  // The body ends at the next MIME boundary line or at the end of the data. find returns npos when
  // no boundary follows, and min turns that into the data's size.
  const size_t fim = std::min(ADados.find("\r\n--", inicio), ADados.size());
  std::string corpo;
  for (size_t i = inicio; i < fim; ++i) {
    if (ADados[i] != '=') {
      corpo += ADados[i];
    } else if (ADados.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else {
      // Any other "=" begins two hex digits, so "=C3" gives the byte 0xC3.
      corpo += static_cast<char>(std::stoi(ADados.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return corpo;
}

// File tasks that end well at once; database tasks that fail.
class TDespachoSucesso final : public TDespachoTarefas {
 public:
  // File tasks finish immediately and without warnings.
  void ExecutarArquivos(const TTarefaArquivo&) override {}
  void IniciarBanco(const TTarefaBanco& T, TvmOnException AOnException) override {
    AOnException("TvmBackupDataBaseThread", T.Identificacao + " / ERP / Access denied");
  }
};

// Only "Sim", with that exact case, asks for a success mail. "Não", lowercase "sim" and a missing
// key ask for none. The failing database task still sends its failure mail, so exactly two mails
// go out.
TEST_F(RelatorDeErrosTeste, EmailDeSucessoSoDasTarefasQueOPedem) {
  TIniFile(FPasta / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "LOJA"}, {"destinatarios", "ti@loja.test"}});
  TIniFile tarefas(FPasta / "tarefas.ini");
  struct TCaso {
    const char *Secao, *Nome, *Tipo, *Chave;
  };
  const TCaso casos[] = {{"{SIM}", "COM_EMAIL", "Arquivo", "Sim"},
                         {"{NAO}", "SEM_EMAIL", "Arquivo", "Não"},
                         {"{MINUSCULO}", "MINUSCULO", "Arquivo", "sim"},
                         {"{ANTIGA}", "ANTIGA", "Arquivo", nullptr},  // written before the key
                         {"{BANCO}", "BANCO_FALHO", "Banco de dados", "Sim"}};
  for (const auto& c : casos) {
    std::vector<std::pair<std::string, std::string>> chaves = {
        {"tipo", c.Tipo}, {"nome_tarefa", c.Nome}, {"dia_semana", ";1"}, {"horario", "23:30"}};
    // The ANTIGA case has no email_sucesso key at all.
    if (c.Chave) chaves.emplace_back("email_sucesso", c.Chave);
    tarefas.WriteStrings(c.Secao, chaves);
  }
  const size_t antes = FServidor->Mensagens().size();
  {
    // The task state registry is handed to the module explicitly.
    auto estado = std::make_shared<TRegistroEstado>(FPasta.Caminho(), FRelogio, false);
    TVelmarith_Backup modulo(FPasta.Caminho(), FRelogio, std::make_unique<TDespachoSucesso>(),
                             std::make_shared<TControleTarefas>(), estado);
    modulo.VerificarAgendamentoBackup();
  }  // the module gives its queued mails time to go
  const auto mensagens = FServidor->Mensagens(antes + 2);
  ASSERT_EQ(mensagens.size(), antes + 2) << "one success mail and one failure mail";
  std::vector<std::string> corpos;
  for (size_t i = antes; i < mensagens.size(); ++i)
    corpos.push_back(CorpoDecodificado(mensagens[i].Dados));
  // The two mails' order is not fixed, so the success mail is found by its text.
  const auto sucesso = std::find_if(corpos.begin(), corpos.end(), [](const std::string& c) {
    return c.find("Backup executado com sucesso") != std::string::npos;
  });
  ASSERT_NE(sucesso, corpos.end());
  EXPECT_NE(sucesso->find("LOJA<br><br>Backup executado com sucesso: COM_EMAIL ({SIM})"),
            std::string::npos)
      << *sucesso;
  // The start time comes from the fixed clock, shown as day/month/year.
  EXPECT_NE(sucesso->find("Iniciado: 14/12/2026 23:30:00"), std::string::npos) << *sucesso;
  for (const auto& c : corpos) {
    EXPECT_EQ(c.find("SEM_EMAIL"), std::string::npos);
    EXPECT_EQ(c.find("MINUSCULO"), std::string::npos);
    EXPECT_EQ(c.find("ANTIGA"), std::string::npos);
  }
  // Checks that no third mail arrived.
  EXPECT_EQ(FServidor->Mensagens(0, 0).size(), antes + 2);
  // The failure's event names its task in the structured data.
  const auto eventos = FLog.ReceberTodos();
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].Id, 1);
  // Only the database failure produced an event. Its structured data carries the task's section
  // and name.
  EXPECT_EQ(eventos[0].Dados, "[tarefa@32473 secao=\"{BANCO}\" nome=\"BANCO_FALHO\"]");
}

// A file job that made its backup but left a file out, as the real job
// reports it: through the run's progress.
class TDespachoComAvisos final : public TDespachoTarefas {
 public:
  // Reports warnings through the task's progress object instead of by throwing, which gives the
  // run the "com avisos" result.
  void ExecutarArquivos(const TTarefaArquivo& T) override {
    T.Andamento->Avisos = "Backup concluído com avisos: /dados/vivo.log <alterado>";
  }
  void IniciarBanco(const TTarefaBanco&, TvmOnException) override {}
};

// A run "com avisos" is neither a success nor a failure: the state, the
// metrics and a mail (sent though the task asks for no success mail) say so
// and carry the warning.
TEST_F(RelatorDeErrosTeste, ExecucaoComAvisosNoEstadoNasMetricasENoEmail) {
  TIniFile(FPasta / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "LOJA"}, {"destinatarios", "ti@loja.test"}});
  TIniFile(FPasta / "tarefas.ini")
      .WriteStrings("{DOCS}", {{"tipo", "Arquivo"},
                               {"nome_tarefa", "DOCS"},
                               {"dia_semana", ";1"},
                               {"horario", "23:30"},
                               {"email_sucesso", "Não"}});
  // The metrics folder must exist before the registry writes into it.
  std::filesystem::create_directory(FPasta / "metricas");
  const size_t antes = FServidor->Mensagens().size();
  {
    auto estado =
        std::make_shared<TRegistroEstado>(FPasta.Caminho(), FRelogio, false, FPasta / "metricas");
    TVelmarith_Backup modulo(FPasta.Caminho(), FRelogio, std::make_unique<TDespachoComAvisos>(),
                             std::make_shared<TControleTarefas>(), estado);
    modulo.VerificarAgendamentoBackup();
    // The file task runs on the module's file queue, which must go idle within ten seconds before
    // the state and metrics are read.
    ASSERT_TRUE(modulo.FilaArquivos().AguardarOciosa(std::chrono::seconds(10)));
  }
  const auto mensagens = FServidor->Mensagens(antes + 1);
  ASSERT_EQ(mensagens.size(), antes + 1);
  const std::string corpo = CorpoDecodificado(mensagens.back().Dados);
  EXPECT_NE(corpo.find("LOJA<br><br>Backup executado com avisos: DOCS ({DOCS})"), std::string::npos)
      << corpo;
  // The warning text is HTML-escaped in the mail, while the state file below keeps it raw.
  EXPECT_NE(corpo.find("Avisos: Backup concluído com avisos: /dados/vivo.log &lt;alterado&gt;"),
            std::string::npos)
      << corpo;
  const TEstadoServico gravado = LerEstado(FPasta / "estado.ini");
  const TEstadoTarefa* t = gravado.Tarefa("{DOCS}");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Resultado, RESULTADO_AVISOS);
  EXPECT_EQ(t->Avisos, "Backup concluído com avisos: /dados/vivo.log <alterado>");
  EXPECT_TRUE(t->Erro.empty());
  // The metrics file records this run's last_result as 2, with the task's section and name as
  // labels.
  EXPECT_NE(testes::LerBytes(FPasta / "metricas/velmarith_backup.prom")
                .find("velmarith_backup_last_result{section=\"{DOCS}\",task=\"DOCS\"} 2\n"),
            std::string::npos);
}

// A run the last service's end cut short is reported at the next start as a
// failure is: an error event naming the task, and the failure mail.
TEST_F(RelatorDeErrosTeste, ExecucaoInterrompidaChegaAoLogEAoEmailNoInicio) {
  TIniFile(FPasta / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "LOJA"}, {"destinatarios", "ti@loja.test"}});
  // A saved state whose task is still marked as running, as if the service stopped in the middle
  // of the task.
  TEstadoServico anterior;
  TEstadoTarefa rodando;
  rodando.Secao = "{FOTOS}";
  rodando.Nome = "FOTOS";
  rodando.Tipo = "Arquivo";
  rodando.Inicio = "2026-12-14 02:00:00";
  rodando.EmExecucao = true;
  anterior.Tarefas = {rodando};
  GravarEstado(FPasta / "estado.ini", anterior);
  const size_t antes = FServidor->Mensagens().size();
  // Two starts on the same folder must report the interruption only once: one event and one mail.
  for (int inicio = 0; inicio < 2; ++inicio) {  // told once, not at every start
    TVelmarith_Backup modulo(FPasta.Caminho(), FRelogio, nullptr,
                             std::make_shared<TControleTarefas>(),
                             std::make_shared<TRegistroEstado>(FPasta.Caminho(), FRelogio, true));
    bool ok = false;
    modulo.ServiceStart(ok);
  }
  const auto eventos = FLog.ReceberTodos();
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].Tipo, 1);
  EXPECT_EQ(eventos[0].Dados, "[tarefa@32473 secao=\"{FOTOS}\" nome=\"FOTOS\"]");
  EXPECT_NE(eventos[0].Mensagem.find("FOTOS: Execução interrompida"), std::string::npos)
      << eventos[0].Mensagem;
  // The event also quotes the interrupted run's start time.
  EXPECT_NE(eventos[0].Mensagem.find("2026-12-14 02:00:00"), std::string::npos);
  const auto mensagens = FServidor->Mensagens(antes + 1);
  ASSERT_EQ(mensagens.size(), antes + 1);
  EXPECT_NE(
      CorpoDecodificado(mensagens.back().Dados).find("LOJA<br><br>FOTOS: Execução interrompida"),
      std::string::npos);
  EXPECT_EQ(FServidor->Mensagens(0, 0).size(), antes + 1);
  // After the report, the saved state records the interrupted run as a failure.
  EXPECT_EQ(LerEstado(FPasta / "estado.ini").Tarefa("{FOTOS}")->Resultado, RESULTADO_FALHA);
}

// A daily summary set for 08:00 is sent once per day. The sent day is stored in the state, so a
// restart on the same day sends nothing, and a start after 08:00 on a later day sends it late.
TEST_F(RelatorDeErrosTeste, ResumoDiarioComTodasAsTarefasUmaVezPorDia) {
  TIniFile(FPasta / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "LOJA"},
                              {"destinatarios", "ti@loja.test"},
                              {"resumo_diario", "08:00"}});
  TIniFile tarefas(FPasta / "tarefas.ini");
  tarefas.WriteStrings("{OK}", {{"tipo", "Arquivo"},
                                {"nome_tarefa", "DOCS"},
                                {"dia_semana", ";0,1,2,3,4,5,6"},
                                {"horario", "23:30"}});
  tarefas.WriteStrings("{RUIM}", {{"tipo", "Banco de dados"},
                                  {"nome_tarefa", "ERP"},
                                  {"dia_semana", ";0,1,2,3,4,5,6"},
                                  {"horario", "23:45"}});
  tarefas.WriteStrings(
      "{PERDIDA}",
      {{"tipo", "Arquivo"}, {"nome_tarefa", "FOTOS"}, {"dia_semana", ";1"}, {"horario", "02:00"}});
  // What the service recorded before: DOCS ran last night, ERP failed, and
  // FOTOS, known for two weeks, missed Monday's run (the machine was off).
  TEstadoServico anterior;
  TEstadoTarefa ok;
  ok.Secao = "{OK}";
  ok.Nome = "DOCS";
  ok.Tipo = "Arquivo";
  ok.Inicio = "2026-12-14 23:30:00";
  ok.Fim = "2026-12-14 23:31:05";
  ok.Resultado = RESULTADO_SUCESSO;
  // 3 MiB, which is 3145728 bytes. Duracao 65 matches the 23:30:00 to 23:31:05 span.
  ok.Tamanho = 3 * 1024 * 1024;
  ok.Duracao = 65;
  ok.VistaDesde = "2026-12-01 00:00:00";
  TEstadoTarefa ruim;
  ruim.Secao = "{RUIM}";
  ruim.Nome = "ERP";
  ruim.Tipo = "Banco de dados";
  // The failed run starts and ends at the same moment.
  ruim.Inicio = ruim.Fim = "2026-12-14 23:45:00";
  ruim.Resultado = RESULTADO_FALHA;
  // The error holds ', <, & and >, so escaping in the summary table is checked.
  ruim.Erro = "Access denied for user 'erp'<&>";
  ruim.VistaDesde = "2026-12-01 00:00:00";
  // FOTOS has no start or end time: it has never run.
  TEstadoTarefa perdida;
  perdida.Secao = "{PERDIDA}";
  perdida.Nome = "FOTOS";
  perdida.Tipo = "Arquivo";
  perdida.VistaDesde = "2026-12-01 00:00:00";
  anterior.Tarefas = {ok, ruim, perdida};
  GravarEstado(FPasta / "estado.ini", anterior);

  const size_t antes = FServidor->Mensagens().size();
  // Each step: the clock, whether a service (re)starts, and the summaries
  // sent by then.
  struct TPasso {
    TDataHora Agora;
    bool Reinicia;
    size_t Enviados;
  };
  const TPasso passos[] = {
      {CriarDataHora(2026, 12, 15, 7, 59, 59), true, 0},  // before its time
      {CriarDataHora(2026, 12, 15, 8, 0, 0), false, 1},   // its minute
      {CriarDataHora(2026, 12, 15, 8, 0, 1), false, 1},   // the next second
      {CriarDataHora(2026, 12, 15, 9, 0, 0), true, 1},    // restarted the same day
      {CriarDataHora(2026, 12, 16, 10, 30, 0), true, 2},  // started late the next day
      {CriarDataHora(2026, 12, 16, 10, 30, 1), false, 2},
  };
  std::unique_ptr<TVelmarith_Backup> modulo;
  for (const auto& p : passos) {
    FRelogio.Definir(p.Agora);
    if (p.Reinicia) {
      // The old module is destroyed before the new one is built on the same folder, as in a real
      // restart.
      modulo.reset();
      modulo = std::make_unique<TVelmarith_Backup>(
          FPasta.Caminho(), FRelogio, nullptr, std::make_shared<TControleTarefas>(),
          std::make_shared<TRegistroEstado>(FPasta.Caminho(), FRelogio, true));
    }
    modulo->VerificarAgendamentoBackup();
    // After each pass, the server must hold exactly the summaries expected by then.
    EXPECT_EQ(FServidor->Mensagens(antes + p.Enviados, 10).size(), antes + p.Enviados)
        << FormatarDataHora(p.Agora);
  }
  modulo.reset();
  EXPECT_EQ(FServidor->Mensagens(0, 0).size(), antes + 2);
  // The state records the day of the last summary sent.
  EXPECT_EQ(LerEstado(FPasta / "estado.ini").ResumoEnviado, "2026-12-16");

  // The first summary, sent on the 15th at 08:00, is the one inspected.
  const std::string corpo = CorpoDecodificado(FServidor->Mensagens()[antes].Dados);
  for (const char* esperado : {"LOJA<br><br>Resumo diário dos backups em 15/12/2026 08:00",
                               "<tr><td>DOCS</td><td>14/12/2026 23:30:00</td><td>Sucesso</td><td>",
                               "<td>Falha: Access denied for user &#39;erp&#39;&lt;&amp;&gt;</td>",
                               "<tr><td>FOTOS</td><td></td><td>Nunca executada (perdida)</td>",
                               "<li>FOTOS</li>", "<td>15/12/2026 23:30</td>"}) {
    EXPECT_NE(corpo.find(esperado), std::string::npos) << esperado << "\n" << corpo;
  }
  // The list of missed runs names FOTOS and not DOCS. "15/12/2026 23:30" is the only time at which
  // a task is set for 23:30, DOCS.
  EXPECT_EQ(corpo.find("<li>DOCS</li>"), std::string::npos) << "DOCS missed nothing";
}

// A mail server that takes the connection and never says a word: the
// service's mail waits on it while the scheduler goes on.
TEST(EmailDoAgendador, ServidorParadoNaoAtrasaTarefaVencida) {
  // A listening socket on loopback that accepts connections but never sends the SMTP greeting.
  const int ouvinte = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  // The address is zeroed, so sin_port is 0 and the kernel picks a free port. getsockname reads
  // that port back for email.ini.
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(ouvinte, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  socklen_t tamanho = sizeof endereco;
  ::getsockname(ouvinte, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  ASSERT_EQ(::listen(ouvinte, 4), 0);

  TPastaTemporaria etc, pasta;
  // Writes a mail configuration pointing at the silent port, and VELMARITH_ETC is set to its
  // folder.
  testes::GravarBytes(etc / "email.ini",
                      "[EMAIL]\r\nremetente=backup@velmarith.test\r\nservidor=127.0.0.1\r\nporta=" +
                          std::to_string(ntohs(endereco.sin_port)) + "\r\n");
  ::setenv("VELMARITH_ETC", etc.Caminho().c_str(), 1);
  TReceptorSyslog log;
  TIniFile(pasta / "config.ini")
      .WriteStrings("DADOS", {{"identificacao", "LOJA"}, {"destinatarios", "ti@loja.test"}});
  TIniFile tarefas(pasta / "tarefas.ini");
  // {X} has an unknown type and fails. {A} is a file task due at the same minute.
  tarefas.WriteStrings("{X}", {{"tipo", "?"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  tarefas.WriteStrings("{A}", {{"tipo", "Arquivo"}, {"dia_semana", ";1"}, {"horario", "23:30"}});
  TRelogioFixo relogio(CriarDataHora(2026, 12, 14, 23, 30, 0));
  auto despacho = std::make_unique<TDespachoFalhaBanco>();
  // The raw pointer is kept before the move so the recorded calls can be read while the module,
  // now the owner, is alive.
  auto* gravado = despacho.get();
  {
    TVelmarith_Backup modulo(pasta.Caminho(), relogio, std::move(despacho),
                             std::make_shared<TControleTarefas>());
    modulo.VerificarAgendamentoBackup();  // {X} fails: its mail goes to the silent server
    // The socket is blocking, so accept4 waits until the failure mail connects.
    const int conexao = ::accept4(ouvinte, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(conexao, 0) << "the mail is on its way";
    // One second later, the next pass must run {A} even though the mail is still blocked on the
    // server.
    relogio.Definir(CriarDataHora(2026, 12, 14, 23, 30, 1));
    modulo.VerificarAgendamentoBackup();
    ASSERT_TRUE(modulo.FilaArquivos().AguardarOciosa(std::chrono::seconds(10)));
    EXPECT_EQ(gravado->Arquivos, std::vector<std::string>{"{A}"})
        << "the next pass ran the due task";
    const auto eventos = log.ReceberTodos();
    // Only the task error has been logged so far, because the mail has neither succeeded nor
    // failed.
    ASSERT_EQ(eventos.size(), 1u) << "the mail still waits on the server";
    EXPECT_EQ(eventos[0].Mensagem, "TVelmarith_Backup - Tipo de tarefa desconhecido");
    ::close(conexao);  // the server hangs up: the mail fails now
    // Closing the connection makes the mail fail, and its failure event must arrive within ten
    // seconds.
    const auto falha = log.Receber(std::chrono::seconds(10));
    ASSERT_TRUE(falha);
    EXPECT_NE(falha->Mensagem.find("Falha ao enviar e-mail"), std::string::npos);
  }
  ::close(ouvinte);
  ::unsetenv("VELMARITH_ETC");
}

}  // namespace
}  // namespace velmarith
