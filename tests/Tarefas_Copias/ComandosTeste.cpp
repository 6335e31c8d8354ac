// Tarefas_Copias run as a new administrator would, from its own install
// folder (the INI files lie beside it): the exit status of every kind of
// command line, nothing written when a command fails, tasks that read back
// exactly as the manager's editors would have written them, and the
// connection tests against the real test servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaComEntrada.h"
#include "Apoio/ServidorMariaDB.h"
#include "Apoio/ServidorSmtp.h"
#include "Comum/IniFile.h"
#include "Comum/Tarefas/CadastroTarefas.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/untUtil.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarComEntrada;
using testes::LerBytes;
using testes::TResultadoComando;
using testes::TServidorMariaDB;

class TarefasCopiasTeste : public ::testing::Test {
 protected:
  // Each test gets a fresh fixture and so a fresh temporary folder; the program is copied into it
  // so that it runs from its own install folder, and the INI files it reads and writes land beside
  // it.
  void SetUp() override { fs::copy_file(VELMARITH_TAREFAS_COPIAS, FPasta / "Tarefas_Copias"); }

  // Runs the copied program with the given arguments after its own path, handing AEntrada to
  // ExecutarComEntrada as the program's input text, which is how passwords reach it (the "senha=-"
  // and "compactar_senha=-" keys). The default of "" means no input at all.
  TResultadoComando Rodar(const std::vector<std::string>& AArgumentos,
                          const std::string& AEntrada = "") {
    std::vector<std::string> argumentos = {FPasta / "Tarefas_Copias"};
    argumentos.insert(argumentos.end(), AArgumentos.begin(), AArgumentos.end());
    return ExecutarComEntrada(argumentos, AEntrada);
  }

  // Adds a valid file task and returns its section.
  std::string IncluirArquivo(const std::string& ANome) {
    // Adds a fixed, valid file task. dia_semana=;1,3,5 comes back in "listar" as "seg,qua,sex", so
    // index 1 is Monday, 3 Wednesday and 5 Friday.
    const auto r = Rodar({"incluir", "arquivo", "nome_tarefa=" + ANome, "origem=/home/ana/docs",
                          "dia_semana=;1,3,5", "horario=23:30", "destino=/srv/copias"});
    // EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
    // returns a value. A failed insert still returns whatever its output holds.
    EXPECT_EQ(r.Codigo, 0) << r.Erro;
    // A successful "incluir" prints the new section name on its first line. If there is no
    // newline, find gives npos and substr keeps the whole output.
    return r.Saida.substr(0, r.Saida.find('\n'));
  }

  // The task store the program writes beside itself; it does not exist until a command first
  // writes it.
  std::string Tarefas() const { return FPasta / "tarefas.ini"; }

  testes::TPastaTemporaria FPasta;
};

// One row of the exit-status table. An empty NaSaida or NoErro always matches, because find("")
// returns 0, so empty means the stream's content is not checked.
struct TCasoSaida {
  std::vector<std::string> Argumentos;
  std::string Entrada;
  int Codigo;
  std::string NaSaida, NoErro;  // found in standard output / standard error
};

// Status 0 is success. Status 2 is a malformed command line, and its usage text goes to standard
// error. Status 1 is a well-formed command that fails: unknown task, invalid value, failed
// connection.
TEST_F(TarefasCopiasTeste, CodigosDeSaidaDeCadaLinhaDeComando) {
  // The table needs an existing task for its "alterar", "listar", duplicate-name and lookup cases.
  // "mostrar existente" and "nome_tarefa=existente" show that task names match regardless of case.
  IncluirArquivo("EXISTENTE");
  // All rows run in order against the same store. Only the "embaralhar" row with input and the
  // read-only commands succeed, and a passed row leaves the bytes as they were, so each later row
  // sees the same single task.
  const std::vector<TCasoSaida> casos = {
      {{"--help"}, "", 0, "Uso:", ""},
      {{"-h"}, "", 0, "testar-email", ""},
      {{}, "", 2, "", "Uso:"},
      {{"ajuda"}, "", 2, "", "Comando desconhecido: ajuda"},
      {{"--help", "listar"}, "", 2, "", "Comando desconhecido: --help"},
      {{"listar", "extra"}, "", 2, "", "Argumento inesperado: extra"},
      {{"mostrar"}, "", 2, "", "Informe a tarefa"},
      {{"incluir", "tabela"}, "", 2, "", "Tipo de tarefa desconhecido: tabela"},
      {{"incluir", "banco", "senha=segredo"}, "", 2, "", "Senhas não são aceitas"},
      {{"incluir", "banco", "cor=azul"}, "", 2, "", "Chave desconhecida: cor"},
      {{"incluir", "banco", "tipo=Arquivo"}, "", 2, "", "Chave desconhecida: tipo"},
      {{"alterar", "EXISTENTE"}, "", 2, "", "Nada a alterar"},
      {{"alterar", "EXISTENTE", "--ini", "compactar_senha=-"}, "", 2, "", "Com --ini"},
      {{"listar"}, "", 0, "EXISTENTE\tArquivo\tseg,qua,sex 23:30\t/srv/copias", ""},
      {{"mostrar", "existente"}, "", 0, "nome_tarefa=EXISTENTE", ""},
      {{"historico", "EXISTENTE"}, "", 0, "", ""},
      {{"mostrar", "NENHUMA"}, "", 1, "", "Tarefa não encontrada: NENHUMA"},
      {{"remover", "NENHUMA"}, "", 1, "", "Tarefa não encontrada: NENHUMA"},
      {{"incluir", "arquivo", "nome_tarefa=docs"}, "", 1, "", "Nenhum arquivo/pasta selecionado"},
      {{"incluir", "arquivo", "nome_tarefa=docs", "origem=/a", "destino=/b"},
       "",
       1,
       "",
       "Dias da semana não informados"},
      {{"incluir", "arquivo", "nome_tarefa=docs", "origem=/a", "dia_semana=;1", "destino=/b",
        "horario=25:00"},
       "",
       1,
       "",
       "Horário inválido: \"25:00\""},
      {{"incluir", "arquivo", "nome_tarefa=existente", "origem=/a", "dia_semana=;1", "destino=/b"},
       "",
       1,
       "",
       "Nome para a tarefa ja utilizado"},
      {{"incluir", "banco", "nome_tarefa=vendas", "dia_semana=;1", "destino=/b"},
       "",
       1,
       "",
       "Configuração para conexão com o banco de dados não informada"},
      {{"incluir", "arquivo", "nome_tarefa=x", "servidor=h"},
       "",
       1,
       "",
       "A chave servidor não é de tarefa de arquivos"},
      {{"alterar", "EXISTENTE", "tipo_execucao=Incremental", "utilizar_marca_tempo=Não"},
       "",
       1,
       "",
       "Execução incremental ou diferencial exige"},
      {{"alterar", "EXISTENTE", "reter_semanais=1001"},
       "",
       1,
       "",
       "Retenção por idade inválida: reter_semanais=\"1001\""},
      {{"alterar", "EXISTENTE", "tipo_execucao=Parcial"},
       "",
       1,
       "",
       "Tipo de execução desconhecido"},
      {{"incluir", "banco", "nome_tarefa=x", "completa_a_cada=3"},
       "",
       1,
       "",
       "A chave completa_a_cada não é de tarefa de banco de dados"},
      {{"alterar", "EXISTENTE", "eventos_pre_backup=RUN,/bin/true"},
       "",
       1,
       "",
       "Evento desconhecido"},
      {{"alterar", "EXISTENTE", "--ini"},
       "[X]\ncor=azul\n",
       1,
       "",
       "Chave desconhecida na linha 2"},
      {{"alterar", "EXISTENTE", "--ini"}, "tipo=Banco de dados\n", 1, "", "O tipo de uma tarefa"},
      {{"alterar", "EXISTENTE", "compactar_senha=-"}, "", 1, "", "Senha não informada"},
      {{"alterar", "EXISTENTE", "compactar_senha=-"}, "日本\n", 1, "", "A senha contém caracteres"},
      {{"embaralhar"}, "", 1, "", "Senha não informada"},
      {{"embaralhar"}, "abc\n", 0, "", ""},
      {{"testar-banco", "EXISTENTE"}, "", 1, "", "não é de banco de dados"},
      {{"testar-remoto", "EXISTENTE"}, "", 1, "", "não tem cópia externa"},
      {{"testar-remoto", "remoto_protocolo=FTPS"},
       "",
       1,
       "",
       "Servidor da cópia externa não informado"},
  };
  for (const TCasoSaida& caso : casos) {
    std::string linha;
    for (const auto& a : caso.Argumentos) linha += " " + a;
    // Rebuilds the command line so that a failure names the row it came from.
    SCOPED_TRACE("Tarefas_Copias" + linha);
    // Snapshot of the store's raw bytes before the command, for the no-write check below.
    const std::string antes = LerBytes(Tarefas());
    const TResultadoComando r = Rodar(caso.Argumentos, caso.Entrada);
    EXPECT_EQ(r.Codigo, caso.Codigo) << r.Saida << r.Erro;
    EXPECT_NE(r.Saida.find(caso.NaSaida), std::string::npos) << r.Saida;
    EXPECT_NE(r.Erro.find(caso.NoErro), std::string::npos) << r.Erro;
    // A failing command writes nothing at all to standard output; its messages go to standard
    // error.
    if (caso.Codigo != 0) {
      EXPECT_EQ(r.Saida, "");
    }
    // Every status-2 error also repeats the usage text, besides the specific message.
    if (caso.Codigo == 2) {
      EXPECT_NE(r.Erro.find("Uso:"), std::string::npos);
    }
    // Only a command that succeeded may change the task store.
    if (caso.Codigo != 0) {
      // The comparison is byte for byte, so rewriting identical values in another order or with
      // other line endings would also count as a change.
      EXPECT_EQ(LerBytes(Tarefas()), antes);
    }
  }
}

// The pairs of the section in file order.
TValoresSecao Secao(const std::string& AArquivo, const std::string& ASecao) {
  // Reads the section through TIniFile and collects the pairs, with "" for a key without a value.
  // Comparing two of these vectors checks both the key order and every value.
  const TIniFile ini(AArquivo);
  TValoresSecao valores;
  for (const std::string& chave : ini.ReadSection(ASecao))
    valores.emplace_back(chave, ini.ReadString(ASecao, chave, ""));
  return valores;
}

// Values that stress the writer. Names with accents are stored in upper case, and origins contain
// '|' and quotes. Events repeat, and one has a comma inside its path. Hours lack a leading zero,
// and the zip password arrives through the input.
TEST_F(TarefasCopiasTeste, TarefaDeArquivoGravadaComoOEditorAGravaria) {
  const auto r = Rodar({"incluir",
                        "arquivo",
                        "nome_tarefa=documentos ação",
                        "origem=/home/a|b",
                        "origem=/home/c \"d\"",
                        "eventos_pre_backup=STOP_SERVICE,cups",
                        "eventos_pre_backup=TERMINATE,/opt/app/servidor.bin",
                        "eventos_pos_backup=EXEC,/opt/depois, com vírgula.sh",
                        "dia_semana=;0,6",
                        "horario=8:05",
                        "destino=/srv/copias",
                        "manter=3",
                        "compactar=Sim",
                        "compactar_senha=-",
                        "compactar_criptografia=AES-256",
                        "email_sucesso=Sim",
                        "tipo_execucao=Diferencial",
                        "completa_a_cada=7",
                        "completa_dias=0,3",
                        "reter_diarias=7",
                        "reter_anuais=2"},
                       "zip#Ação\n");
  // ASSERT because everything below depends on the section the command printed.
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  const std::string secao = r.Saida.substr(0, r.Saida.find('\n'));
  // The printed section name is expected to be exactly 38 bytes long.
  ASSERT_EQ(secao.size(), 38u) << secao;

  // The expected task is built as data, and the editor's own writer turns it into INI values, so
  // the store must match the editor's output rather than a hand-written copy.
  TDadosTarefaArquivo esperada;
  esperada.NomeTarefa = "DOCUMENTOS AÇÃO";
  esperada.Origem = {"/home/a|b", "/home/c \"d\""};
  // TERMINATE keeps only the file name of the given path, "/opt/app/servidor.bin" becoming
  // "servidor.bin", while STOP_SERVICE keeps its argument as given.
  esperada.EventosPreBackup = {"STOP_SERVICE,cups", "TERMINATE,servidor.bin"};
  // The EXEC path keeps its comma ("/opt/depois, com vírgula.sh") as one argument rather than
  // splitting there.
  esperada.EventosPosBackup = {TextoEvento("EXEC", "/opt/depois, com vírgula.sh")};
  // From dia_semana=;0,6, days 0 and 6 are set and the rest stay false.
  esperada.Agendamento.Dias[0] = esperada.Agendamento.Dias[6] = true;
  // "8:05" is stored padded as "08:05".
  esperada.Agendamento.Horario = "08:05";
  esperada.Agendamento.Destino = "/srv/copias";
  esperada.Agendamento.Manter = "3";
  esperada.Agendamento.Compactar = true;
  esperada.Agendamento.SenhaZip = "zip#Ação";
  esperada.Agendamento.CriptografiaZip = TCriptografiaZip::Aes256;
  esperada.Agendamento.EmailSucesso = true;
  esperada.Execucao.Tipo = TTipoExecucao::Diferencial;
  esperada.Execucao.CompletaACada = 7;
  // From completa_dias=0,3.
  esperada.Execucao.CompletaDias[0] = esperada.Execucao.CompletaDias[3] = true;
  esperada.Agendamento.Retencao.Diarias = 7;
  esperada.Agendamento.Retencao.Anuais = 2;
  // The editor's own writer, into a file of its own under the same section.
  GravarSecao(FPasta / "editor.ini", secao, ValoresTarefaArquivo(esperada));
  // Both files hold the same section name, so any difference is in keys, order or values.
  EXPECT_EQ(Secao(Tarefas(), secao), Secao(FPasta / "editor.ini", secao));

  const TIniFile ini(Tarefas());
  // Reading back through the library's reader shows the two origins survive their separators and
  // quotes, and the zip password decodes to the plain text that was typed.
  const TDadosTarefaArquivo lida = LerTarefaArquivo(ini, secao);
  EXPECT_EQ(lida.Origem, esperada.Origem);
  EXPECT_EQ(lida.EventosPosBackup, esperada.EventosPosBackup);
  EXPECT_EQ(lida.Agendamento.SenhaZip, "zip#Ação");
  // The only task in the folder, so it is entry 0.
  EXPECT_EQ(ListarTarefas(FPasta.Caminho()).at(0).NomeTarefa, "DOCUMENTOS AÇÃO");
}

TEST_F(TarefasCopiasTeste, MostrarNaoRevelaSenhasEVoltaSemMudarNada) {
  const std::string secao = IncluirArquivo("DOCS");
  // The password comes from the input, never from the command line.
  ASSERT_EQ(Rodar({"alterar", "DOCS", "compactar=Sim", "compactar_senha=-"}, "s3nha\n").Codigo, 0);
  const auto mostrada = Rodar({"mostrar", secao});
  ASSERT_EQ(mostrada.Codigo, 0) << mostrada.Erro;
  // "mostrar" prints a set password only as the marker "(definida)".
  EXPECT_NE(mostrada.Saida.find("compactar_senha=(definida)\n"), std::string::npos)
      << mostrada.Saida;
  // Neither the encoded form stored in the INI nor the plain text may appear in the output.
  EXPECT_EQ(mostrada.Saida.find(TvmUtil::EncodeString("s3nha")), std::string::npos);
  EXPECT_EQ(mostrada.Saida.find("s3nha"), std::string::npos);

  const std::string antes = LerBytes(Tarefas());
  // Feeding "mostrar"'s output back as an INI must leave the store byte-identical; the
  // "(definida)" marker keeps the stored password instead of replacing it.
  const auto devolvida = Rodar({"alterar", "DOCS", "--ini"}, mostrada.Saida);
  EXPECT_EQ(devolvida.Codigo, 0) << devolvida.Erro;
  EXPECT_EQ(LerBytes(Tarefas()), antes);

  // Unchecking "Compactar" empties the zip password, as in the editor;
  // unchecking the time stamps sets the keep count to 1.
  ASSERT_EQ(Rodar({"alterar", "DOCS", "compactar=Não", "utilizar_marca_tempo=Não"}).Codigo, 0);
  const TIniFile ini(Tarefas());
  // The default "x" tells a missing key from an empty one: the key must still exist, with an empty
  // value.
  EXPECT_EQ(ini.ReadString(secao, "compactar_senha", "x"), "");
  EXPECT_EQ(ini.ReadString(secao, "manter", ""), "1");
}

TEST_F(TarefasCopiasTeste, RemoverLevaOHistoricoDaTarefaComoOGerenciador) {
  const std::string docs = IncluirArquivo("DOCS");
  const std::string outra = IncluirArquivo("OUTRA");
  // Two history entries for DOCS and one for OUTRA, so removal can be seen to take only the
  // removed task's entries.
  TvmUtil::GerarHistorico(docs, FPasta / "tarefas.ini", FPasta / "history.ini");
  TvmUtil::GerarHistorico(docs, FPasta / "tarefas.ini", FPasta / "history.ini");
  TvmUtil::GerarHistorico(outra, FPasta / "tarefas.ini", FPasta / "history.ini");

  const auto historico = Rodar({"historico", "DOCS"});
  ASSERT_EQ(historico.Codigo, 0) << historico.Erro;
  // One line per entry of DOCS; OUTRA's entry is not listed.
  EXPECT_EQ(std::count(historico.Saida.begin(), historico.Saida.end(), '\n'), 2) << historico.Saida;
  // Each line holds a size in MB, then a tab, then the path given to GerarHistorico.
  EXPECT_NE(historico.Saida.find(" MB\t" + FPasta / "tarefas.ini"), std::string::npos);

  // The lower-case name finds the task, and the output is the removed section name and a newline.
  const auto r = Rodar({"remover", "docs"});
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_EQ(r.Saida, docs + "\n");
  const TIniFile tarefas(Tarefas());
  EXPECT_FALSE(tarefas.SectionExists(docs));
  EXPECT_TRUE(tarefas.SectionExists(outra));
  // The history of the removed task goes with it, while the other task's single entry stays.
  EXPECT_TRUE(ListarHistorico(FPasta.Caminho(), docs).empty());
  EXPECT_EQ(ListarHistorico(FPasta.Caminho(), outra).size(), 1u);
}

TEST_F(TarefasCopiasTeste, SenhaEmbaralhadaDaEntradaVoltaComDecodeString) {
  // Passwords with accents, spaces, quotes and spacing diacritics, each sent with a CRLF ending
  // that must not become part of the password.
  for (const std::string senha : {"abc", "Ação#2024!", "com espaço", "\"aspas\"", "~^`´¨"}) {
    SCOPED_TRACE(senha);
    const auto r = Rodar({"embaralhar"}, senha + "\r\n");
    ASSERT_EQ(r.Codigo, 0) << r.Erro;
    ASSERT_TRUE(r.Saida.ends_with("\n"));
    // The output is the encoded password and one newline; stripping that newline leaves exactly
    // TvmUtil::EncodeString's result.
    const std::string embaralhada = r.Saida.substr(0, r.Saida.size() - 1);
    EXPECT_EQ(embaralhada, TvmUtil::EncodeString(senha));
    EXPECT_EQ(TvmUtil::DecodeString(embaralhada), senha);
  }
}

// Connection tests against a real MariaDB server. SetUpTestSuite runs once, before the suite's
// first test, so the server is started once for all of them.
class TarefasCopiasBancoTeste : public TarefasCopiasTeste {
 protected:
  static void SetUpTestSuite() { TServidorMariaDB::Iniciar(); }

  // The connection keys for the test server. "senha=-" reads the password from the input, since a
  // literal "senha=..." is rejected with status 2, and "banco" is empty unless given.
  std::vector<std::string> Conexao(const std::string& ABanco = "") const {
    return {"servidor=" + TServidorMariaDB::Host(),
            "porta=" + std::to_string(TServidorMariaDB::Porta()),
            "usuario=" + TServidorMariaDB::Usuario(), "senha=-", "banco=" + ABanco};
  }
};

TEST_F(TarefasCopiasBancoTeste, TestaAConexaoNoServidorDeVerdade) {
  // With no connection keys and no task, "testar-banco" is a usage error.
  auto r = Rodar({"testar-banco"}, "");
  EXPECT_EQ(r.Codigo, 2) << r.Erro;

  std::vector<std::string> argumentos = {"testar-banco"};
  for (const auto& a : Conexao()) argumentos.push_back(a);
  r = Rodar(argumentos, TServidorMariaDB::Senha() + "\n");
  EXPECT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(r.Saida.find("Conexão estabelecida"), std::string::npos) << r.Saida;

  // The same keys with the wrong password: status 1, and the message carries the server's own
  // "Access denied" text.
  r = Rodar(argumentos, "errada\n");
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_NE(r.Erro.find("Não foi possível conectar ao banco de dados: Access denied"),
            std::string::npos)
      << r.Erro;
}

TEST_F(TarefasCopiasBancoTeste, IncluirSoGravaUmaConexaoQueAbriu) {
  std::vector<std::string> argumentos = {"incluir",       "banco",         "nome_tarefa=vendas",
                                         "dia_semana=;1", "horario=23:00", "destino=/srv/b"};
  for (const auto& a : Conexao()) argumentos.push_back(a);

  // A connection that fails to open leaves nothing written: the store is still empty.
  const auto recusada = Rodar(argumentos, "errada\n");
  EXPECT_EQ(recusada.Codigo, 1);
  EXPECT_NE(recusada.Erro.find("Access denied"), std::string::npos) << recusada.Erro;
  EXPECT_EQ(LerBytes(Tarefas()), "");

  const auto r = Rodar(argumentos, TServidorMariaDB::Senha() + "\n");
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  const std::string secao = r.Saida.substr(0, r.Saida.find('\n'));
  const TIniFile ini(Tarefas());
  const TDadosTarefaBanco t = LerTarefaBanco(ini, secao);
  EXPECT_EQ(t.NomeTarefa, "VENDAS");
  // The password given through the input is stored so that reading it back yields the plain text,
  // and the port is kept as text.
  EXPECT_EQ(t.Senha, TServidorMariaDB::Senha());
  EXPECT_EQ(t.Porta, std::to_string(TServidorMariaDB::Porta()));

  // The stored task is tested as stored.
  const auto teste = Rodar({"testar-banco", "VENDAS"});
  EXPECT_EQ(teste.Codigo, 0) << teste.Erro;
}

TEST_F(TarefasCopiasTeste, EmailDeTestePeloServidorTlsDeVerdade) {
  // A real TLS SMTP server for this test only, ending with it.
  testes::TServidorSmtp smtp;
  // config.ini supplies the identification that goes into the message body and the default
  // recipient; CRLF line endings as the INI files use them.
  testes::GravarBytes(
      FPasta / "config.ini",
      "[DADOS]\r\nidentificacao=FILIAL NORTE\r\ndestinatarios=ti@velmarith.test\r\n");
  // Without a recipient argument the message goes to the "destinatarios" of config.ini.
  const auto r = Rodar({"testar-email"});
  ASSERT_EQ(r.Codigo, 0) << r.Erro;
  EXPECT_NE(r.Saida.find("Resposta do servidor: 250"), std::string::npos) << r.Saida;
  const auto mensagens = smtp.Mensagens(1);
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_NE(mensagens[0].Dados.find("FILIAL NORTE"), std::string::npos);
  EXPECT_NE(std::find(mensagens[0].Destinatarios.begin(), mensagens[0].Destinatarios.end(),
                      "ti@velmarith.test"),
            mensagens[0].Destinatarios.end());

  // Configuring the server's account with a password the program does not hold makes the next send
  // fail.
  smtp.ConfigurarConta("senha-errada");
  const auto falha = Rodar({"testar-email", "outro@velmarith.test"});
  // The failure reports the server ("localhost") but never echoes the password involved.
  EXPECT_EQ(falha.Codigo, 1);
  EXPECT_NE(falha.Erro.find("localhost"), std::string::npos) << falha.Erro;
  EXPECT_EQ(falha.Erro.find("senha-errada"), std::string::npos);
}

}  // namespace
}  // namespace velmarith
