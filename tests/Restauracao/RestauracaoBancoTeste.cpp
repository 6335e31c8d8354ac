// Restoring a database backup: round trips through our own dumps (plain and
// zipped with a password) and through a file of the real mariadb-dump, into a
// database of another name; and what a failed or cancelled restore leaves.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "Apoio/ProgramaExterno.h"
#include "Apoio/ServidorMariaDB.h"
#include "ApoioBackup.h"
#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/RestauracaoTeste.h"
#include "BancoDados/untBackupDataBase.h"
#include "Comum/IniFile.h"
#include "Restauracao/RestauracaoBanco.h"

namespace velmarith::testes {
namespace {

// The test server reached with its own administrative account.
TServidorBanco Servidor() {
  return {TServidorMariaDB::Host(), TServidorMariaDB::Porta(), TServidorMariaDB::Usuario(),
          TServidorMariaDB::Senha()};
}

// A request to restore AArquivo into ABanco, with every other field left at its default.
TPedidoRestauracaoBanco Pedido(const std::string& AArquivo, const std::string& ABanco) {
  TPedidoRestauracaoBanco p;
  p.Servidor = Servidor();
  p.Arquivo = AArquivo;
  p.Banco = ABanco;
  return p;
}

std::vector<std::vector<std::string>> Bancos() {
  return TServidorMariaDB::Consultar("SHOW DATABASES");
}

// Everything a restore must bring back besides the rows.
struct TObjetos {
  std::vector<std::vector<std::string>> Rotinas, Gatilhos, View;
  // Routines are ordered by type and name. Triggers have no ORDER BY, so comparing two databases
  // relies on the server listing them in the same order. The view's rows are read to prove it
  // still works.
  static TObjetos De(const std::string& ABanco) {
    return {TServidorMariaDB::Consultar("SELECT ROUTINE_TYPE, ROUTINE_NAME FROM "
                                        "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '" +
                                        ABanco + "' ORDER BY 1, 2"),
            TServidorMariaDB::Consultar("SELECT TRIGGER_NAME, ACTION_STATEMENT FROM "
                                        "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '" +
                                        ABanco + "'"),
            TServidorMariaDB::Consultar("SELECT id, dobro FROM `" + ABanco + "`.v_a ORDER BY id")};
  }
  // Equality compares routines, triggers and view rows together.
  bool operator==(const TObjetos&) const = default;
};

class RestauracaoBancoBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsarTemporarioProprio();
    TServidorMariaDB::Iniciar();
  }
  // Drops every database name the tests restore into, so one test's leftovers cannot satisfy or
  // break another.
  void TearDown() override {
    for (const char* b : {"origem", "copia", "copia_md", "existente", "falha", "cancelada"})
      TServidorMariaDB::ExecutarSQL(std::string("DROP DATABASE IF EXISTS `") + b + "`");
  }

  // A backup of the fixture made by the job; returns the file.
  std::string Backup(bool ACompactar, const std::string& ASenha, int AGrandes = 3000) {
    // AGrandes sets the row count of the fixture's large table; the default 3000 is what the count
    // check further down expects for grande.
    CriarBancoFixture("origem", AGrandes);
    TExecucao e;
    e.Banco = "origem";
    // Each call gets its own folder (copias1, copias2, ...), so Entradas finds exactly this
    // backup's file.
    e.Destino = FPasta / ("copias" + std::to_string(++FBackups));
    e.Historico = FPasta / "history.ini";
    e.Compactar = ACompactar;
    e.SenhaZip = ASenha;
    // Executar returns an empty string when the job succeeds; anything else is its error text.
    EXPECT_EQ(Executar(e), "");
    auto copias = Entradas(e.Destino);
    EXPECT_EQ(copias.size(), 1u);
    return e.Destino + "/" + copias.at(0);
  }

  TPastaTemporaria FPasta;
  int FBackups = 0;
};

class RestauracaoBanco : public RestauracaoBancoBase {};

// The copy restores beside the original, under another name; the views,
// routines and triggers then work on the copy's own tables even once the
// original is gone.
TEST_F(RestauracaoBanco, CopiaDoJobVoltaNumBancoNovo) {
  for (bool compactar : {false, true}) {
    SCOPED_TRACE(compactar ? "zip com senha" : "sql");
    // The password mixes a space, '@' and accented letters to exercise its encoding in the zip.
    const std::string arquivo = Backup(compactar, compactar ? "s3nh@ çé" : "");
    const auto somas = Somas("origem");
    const auto objetos = TObjetos::De("origem");
    auto pedido = Pedido(arquivo, "copia");
    pedido.SenhaZip = compactar ? "s3nh@ çé" : "";
    // The dump itself names the database it came from.
    EXPECT_EQ(BancoDoDump(arquivo, pedido.SenhaZip), "origem");
    std::vector<uint64_t> progresso;
    TAcompanhamento a;
    // Every reported amount must stay within the total, and the last one must equal the bytes in
    // the report.
    a.Progresso = [&](uint64_t AFeito, uint64_t ATotal) {
      progresso.push_back(AFeito);
      EXPECT_LE(AFeito, ATotal);
    };
    auto relatorio = RestaurarBanco(pedido, a);
    ASSERT_FALSE(progresso.empty());
    EXPECT_EQ(progresso.back(), relatorio.Bytes);
    EXPECT_GT(relatorio.Itens, 10u);

    // Dropping the original before checking proves the copy's objects use its own tables.
    TServidorMariaDB::ExecutarSQL("DROP DATABASE origem");
    EXPECT_EQ(Somas("copia"), somas);
    EXPECT_EQ(Somas("copia").size(), 6u);
    auto copia = TObjetos::De("copia");
    EXPECT_EQ(copia.Rotinas, objetos.Rotinas);
    EXPECT_EQ(copia.Gatilhos, objetos.Gatilhos);
    EXPECT_EQ(copia.View, objetos.View);
    TServidorMariaDB::ExecutarSQL("DROP DATABASE copia");
  }
}

TEST_F(RestauracaoBanco, ArquivoDoMariadbDumpRestaura) {
  CriarBancoFixture("origem");
  // Gives the source a non-default character set and an event, neither of which the job's fixture
  // has, to check that the restore carries them over.
  TServidorMariaDB::ExecutarSQL(
      "ALTER DATABASE origem CHARACTER SET latin1 COLLATE latin1_swedish_ci;"
      "CREATE EVENT origem.e ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM grande WHERE id < 0");
  const auto somas = Somas("origem");
  const auto objetos = TObjetos::De("origem");
  const std::string arquivo = FPasta / "mariadb-dump.sql";
  // With --databases the file holds the database's own CREATE DATABASE and USE statements, which
  // the restore must redirect to copia_md.
  auto r =
      ExecutarPrograma({"mariadb-dump", "--no-defaults", "--socket=" + TServidorMariaDB::Socket(),
                        "-uroot", "--routines", "--triggers", "--events", "--single-transaction",
                        "--databases", "origem", "--result-file=" + arquivo});
  ASSERT_EQ(r.Codigo, 0) << r.Saida;

  RestaurarBanco(Pedido(arquivo, "copia_md"));
  TServidorMariaDB::ExecutarSQL("DROP DATABASE origem");
  EXPECT_EQ(Somas("copia_md"), somas);
  EXPECT_EQ(TObjetos::De("copia_md"), objetos);
  EXPECT_EQ(TServidorMariaDB::Valor(
                "SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = 'copia_md'"),
            "e");
  // The dump's CREATE DATABASE gave the new database its character set.
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT DEFAULT_CHARACTER_SET_NAME FROM "
                                    "information_schema.SCHEMATA WHERE SCHEMA_NAME = 'copia_md'"),
            "latin1");
}

// The rows go in on two connections at once; what they leave is what the
// mariadb client leaves from the same file: every table's rows and checksum,
// the routines, triggers and view.
TEST_F(RestauracaoBanco, DuasConexoesDeixamOQueOClienteMariadbDeixa) {
  // Sixty thousand rows make the restore long enough for progress callbacks to see both
  // connections.
  const std::string arquivo = Backup(false, "", 60000);
  // The file names its database: the client restores it under its own name.
  TServidorMariaDB::ExecutarSQL("DROP DATABASE origem");
  // The "_" fills $0, so the socket is $1 and the dump, read through a redirect, is $2.
  auto r =
      ExecutarPrograma({"bash", "-c", "exec mariadb --no-defaults --socket=\"$1\" -uroot <\"$2\"",
                        "_", TServidorMariaDB::Socket(), arquivo});
  ASSERT_EQ(r.Codigo, 0) << r.Saida;

  size_t conexoes = 0;
  TAcompanhamento a;
  // Each progress callback counts the restoring account's connections on copia and keeps the
  // highest count seen.
  a.Progresso = [&](uint64_t, uint64_t) {
    conexoes = std::max<size_t>(
        conexoes, std::stoul(TServidorMariaDB::Valor(
                      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = 'copia' "
                      "AND USER = '" +
                      TServidorMariaDB::Usuario() + "'")));
  };
  RestaurarBanco(Pedido(arquivo, "copia"), a);
  EXPECT_EQ(conexoes, 2u);
  // origem now holds what the mariadb client restored from the same file.
  EXPECT_EQ(Somas("copia"), Somas("origem"));
  EXPECT_EQ(Somas("copia").size(), 6u);
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT COUNT(*) FROM copia.grande"), "60000");
  EXPECT_EQ(TObjetos::De("copia"), TObjetos::De("origem"));
}

// An account allowed one connection restores on that one alone.
TEST_F(RestauracaoBanco, ContaDeUmaConexaoRestauraSoComEla) {
  const std::string arquivo = Backup(false, "", 20000);
  const auto somas = Somas("origem");
  // With MAX_USER_CONNECTIONS 1 the server refuses a second connection, so the restore must work
  // on one.
  TServidorMariaDB::ExecutarSQL(
      "CREATE USER IF NOT EXISTS uma@'%' IDENTIFIED BY 'uma' WITH MAX_USER_CONNECTIONS 1;"
      "GRANT ALL ON *.* TO uma@'%'");
  auto pedido = Pedido(arquivo, "copia");
  pedido.Servidor.Usuario = "uma";
  pedido.Servidor.Senha = "uma";
  RestaurarBanco(pedido);
  TServidorMariaDB::ExecutarSQL("DROP USER uma@'%'");
  EXPECT_EQ(Somas("copia"), somas);
  EXPECT_EQ(TObjetos::De("copia"), TObjetos::De("origem"));
}

TEST_F(RestauracaoBanco, FalhaNoMeioNaoDeixaOBancoNovo) {
  const std::string arquivo = FPasta / "quebrado.sql";
  GravarBytes(arquivo,
              "CREATE TABLE a (id INT);\nINSERT INTO a VALUES (1);\n\nINSERT INTO nao_existe "
              "VALUES (2);\n");
  const auto antes = Bancos();
  try {
    RestaurarBanco(Pedido(arquivo, "falha"));
    FAIL() << "restaurou um arquivo com erro";
  } catch (const EvmErro& e) {
    EXPECT_NE(std::string(e.what()).find("linha 4"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("nao_existe"), std::string::npos) << e.what();
  }
  // An unchanged database list means the database falha was not left behind.
  EXPECT_EQ(Bancos(), antes);
}

TEST_F(RestauracaoBanco, CanceladaNoMeioNaoDeixaNadaComONomeFinal) {
  const std::string arquivo = Backup(false, "", 60000);
  const auto antes = Bancos();
  std::atomic<bool> cancelar{false};
  TAcompanhamento a;
  a.Cancelar = &cancelar;
  uint64_t feitoAoCancelar = 0, total = 0;
  // The cancelar check makes this run once. It proves that tables already exist under the final
  // name before the cancel, so the later check shows they are removed.
  a.Progresso = [&](uint64_t AFeito, uint64_t ATotal) {
    // Half-way, the database being restored holds part of the tables.
    if (cancelar || AFeito < ATotal / 2) return;
    EXPECT_NE(TServidorMariaDB::Valor("SELECT COUNT(*) FROM information_schema.TABLES "
                                      "WHERE TABLE_SCHEMA = 'cancelada'"),
              "0");
    feitoAoCancelar = AFeito;
    total = ATotal;
    cancelar = true;
  };
  // A cancel surfaces as ERestauracaoCancelada, not as a plain error.
  EXPECT_THROW(RestaurarBanco(Pedido(arquivo, "cancelada"), a), ERestauracaoCancelada);
  EXPECT_GT(feitoAoCancelar, 0u);
  // The cancel came strictly between the start and the end of the restore.
  EXPECT_LT(feitoAoCancelar, total);
  EXPECT_EQ(Bancos(), antes);
}

TEST_F(RestauracaoBanco, BancoExistenteSoComConfirmacao) {
  const std::string arquivo = Backup(true, "");
  const auto somas = Somas("origem");
  // The existing database has a table the dump does not know and one, grande, whose name clashes
  // with the fixture's.
  CriarBancoVazio("existente");
  TServidorMariaDB::ExecutarSQL(
      "CREATE TABLE existente.fica (id INT); CREATE TABLE existente.grande (x INT)");

  auto pedido = Pedido(arquivo, "existente");
  try {
    RestaurarBanco(pedido);
    FAIL() << "restaurou sobre um banco existente sem confirmação";
  } catch (const EvmErro& e) {
    EXPECT_NE(std::string(e.what()).find("já existe"), std::string::npos) << e.what();
  }
  // The refused restore left both existing tables untouched.
  EXPECT_EQ(Somas("existente").size(), 2u);

  pedido.SubstituirExistente = true;
  RestaurarBanco(pedido);
  auto depois = Somas("existente");
  EXPECT_EQ(depois.size(), 7u);  // the fixture's six tables and the one the dump does not name
  // Somas entries begin with the table name and '=', so this drops only the table the dump did not
  // name.
  std::erase_if(depois, [](const std::string& s) { return s.rfind("fica=", 0) == 0; });
  // The clashing grande now matches the backup's, so replacing overwrote it.
  EXPECT_EQ(depois, somas);
}

TEST_F(RestauracaoBanco, RecusasAntesDeTocarNoServidor) {
  const std::string arquivo = Backup(true, "certa");
  const auto antes = Bancos();
  // The cases are a wrong zip password, a missing one, a system database, an empty name and a
  // 65-character name.
  struct {
    std::string Banco, Senha, Mensagem;
  } casos[] = {
      {"copia", "errada", "Senha do arquivo ZIP incorreta"},
      {"copia", "", "protegido por senha"},
      {"mysql", "certa", "próprio servidor"},
      {"", "certa", "Informe"},
      {std::string(65, 'x'), "certa", "64 caracteres"},
  };
  for (const auto& c : casos) {
    auto pedido = Pedido(arquivo, c.Banco);
    pedido.SenhaZip = c.Senha;
    try {
      RestaurarBanco(pedido);
      ADD_FAILURE() << c.Banco << " restaurado";
    } catch (const EvmErro& e) {
      EXPECT_NE(std::string(e.what()).find(c.Mensagem), std::string::npos) << e.what();
    }
  }
  // None of the refusals changed the server.
  EXPECT_EQ(Bancos(), antes);
}

TEST(NomeBancoRestaurado, CabeNoLimiteDoServidor) {
  EXPECT_EQ(NomeBancoRestaurado("vendas"), "vendas_restaurado");
  EXPECT_EQ(NomeBancoRestaurado("vendas", 2), "vendas_restaurado_2");
  std::string longo;
  // Sixty "ç" are 60 characters but 120 bytes, so the cut must count characters and must not split
  // one.
  for (int i = 0; i < 60; ++i) longo += "ç";
  const std::string nome = NomeBancoRestaurado(longo, 3);
  // 64 characters: 51 whole "ç" (two bytes each) and the suffix.
  EXPECT_EQ(nome, longo.substr(0, 102) + "_restaurado_3");
}

// The command-line program: exit status and what it leaves.
class ProgramaRestauracao : public RestauracaoBanco {};

TEST_F(ProgramaRestauracao, RestauraEDevolveSituacao) {
  const std::string arquivo = Backup(true, "zip-senha");
  const auto somas = Somas("origem");
  // Each password file ends with a newline, which the program must not take as part of the
  // password.
  GravarBytes(FPasta / "senha_banco", TServidorMariaDB::Senha() + "\n");
  GravarBytes(FPasta / "senha_zip", "zip-senha\n");
  std::vector<std::string> comando = {VELMARITH_RESTAURAR_COPIAS,
                                      "banco",
                                      arquivo,
                                      "--servidor=" + TServidorMariaDB::Host(),
                                      "--porta=" + std::to_string(TServidorMariaDB::Porta()),
                                      "--usuario=" + TServidorMariaDB::Usuario(),
                                      "--senha-banco-arquivo=" + (FPasta / "senha_banco"),
                                      "--senha-zip-arquivo=" + (FPasta / "senha_zip")};
  auto r = ExecutarPrograma(comando);
  ASSERT_EQ(r.Codigo, 0) << r.Saida;
  // Without --destino the program restores into origem_restaurado and prints that name.
  EXPECT_NE(r.Saida.find("origem_restaurado"), std::string::npos) << r.Saida;
  EXPECT_EQ(Somas("origem_restaurado"), somas);

  // The name is taken now: the same call restores into the next free name;
  // naming it explicitly needs --substituir.
  comando.push_back("--destino=origem_restaurado");
  // Naming a database that already exists, without --substituir, fails with status 1.
  r = ExecutarPrograma(comando);
  EXPECT_EQ(r.Codigo, 1) << r.Saida;
  EXPECT_NE(r.Saida.find("já existe"), std::string::npos) << r.Saida;

  // A command line the program does not accept ends with status 2, apart from status 1 for a
  // restore that fails.
  auto uso = ExecutarPrograma({VELMARITH_RESTAURAR_COPIAS, "banco", arquivo, "--senha=x"});
  EXPECT_EQ(uso.Codigo, 2) << uso.Saida;
  // origem_restaurado is not in TearDown's list, so it is dropped here.
  TServidorMariaDB::ExecutarSQL("DROP DATABASE origem_restaurado");
}

}  // namespace
}  // namespace velmarith::testes

namespace velmarith::testes {
namespace {

// The job's optional test restore: the dump goes into a scratch database,
// the row counts are compared, and the scratch database never stays.
class TesteDeRestauracao : public RestauracaoBancoBase {};

TEST_F(TesteDeRestauracao, JobVerificaEDescartaOBancoDeTeste) {
  CriarBancoFixture("origem");
  const auto antes = Bancos();
  TRelogioFixo relogio(CriarDataHora(2018, 8, 14, 23, 30, 5));
  TvmBackupDataBase backup(relogio);
  backup.ArquivoHistorico = FPasta / "history.ini";
  backup.TestarRestauracao = true;
  backup.Executar("VENDAS", TServidorMariaDB::Host(), TServidorMariaDB::Usuario(),
                  TServidorMariaDB::Senha(), "origem", TServidorMariaDB::Porta(), FPasta / "copias",
                  false, TSenhaZip(), 0, "{5A0E0B4C-0F5B-4E7A-9C1D-2B3C4D5E6F70}", true);
  EXPECT_EQ(Entradas(FPasta / "copias").size(), 1u);
  // The scratch database of the test restore is gone afterwards.
  EXPECT_EQ(Bancos(), antes);
  // The history section is the task's identifier followed by "\\0".
  const std::string verificado =
      TIniFile(FPasta / "history.ini")
          .ReadString("{5A0E0B4C-0F5B-4E7A-9C1D-2B3C4D5E6F70}\\0", "verificacao", "");
  EXPECT_NE(verificado.find("; restauração de teste com "), std::string::npos) << verificado;
}

// An account that may dump the database but not create one cannot test the
// restore: the run fails, nothing is recorded, and the copy stays under the
// name that says it failed verification.
TEST_F(TesteDeRestauracao, ContaSemPermissaoFalhaEGuardaACopiaReprovada) {
  CriarBancoFixture("origem");
  // The account can dump origem and read its routines but cannot create another database.
  TServidorMariaDB::ExecutarSQL(
      "CREATE USER IF NOT EXISTS so_origem@'%' IDENTIFIED BY 'so_origem';"
      "GRANT ALL ON origem.* TO so_origem@'%';"
      "GRANT SELECT ON mysql.proc TO so_origem@'%'");
  const auto antes = Bancos();
  TRelogioFixo relogio(CriarDataHora(2018, 8, 14, 23, 30, 5));
  TvmBackupDataBase backup(relogio);
  backup.ArquivoHistorico = FPasta / "history.ini";
  backup.TestarRestauracao = true;
  try {
    // Here the eighth argument is true, so the rejected copy is a zip.
    backup.Executar("VENDAS", TServidorMariaDB::Host(), "so_origem", "so_origem", "origem",
                    TServidorMariaDB::Porta(), FPasta / "copias", true, TSenhaZip(), 0,
                    "{5A0E0B4C-0F5B-4E7A-9C1D-2B3C4D5E6F70}", true);
    FAIL() << "restauração de teste sem permissão aceita";
  } catch (const EvmErro& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("Falha na verificação: a restauração de teste falhou: ", 0), 0u)
        << e.what();
  }
  // The copy stays but is renamed with ".falhou-verificacao" before its extension.
  EXPECT_EQ(Entradas(FPasta / "copias"),
            std::vector<std::string>{"VENDAS_origem_20180814_233005.falhou-verificacao.zip"});
  // The history file is not even created, because nothing is recorded for a failed run.
  EXPECT_FALSE(std::filesystem::exists(FPasta / "history.ini"));
  EXPECT_EQ(Bancos(), antes);
}

// A dump that breaks halfway through the test restore fails the
// verification, and the scratch database is gone all the same.
TEST_F(TesteDeRestauracao, FalhaNaRestauracaoDeTesteDescartaOBancoDeTeste) {
  const std::string arquivo = FPasta / "quebrado.sql";
  GravarBytes(arquivo,
              "CREATE TABLE a (id INT);\nINSERT INTO a VALUES (1);\nINSERT INTO nao_existe "
              "VALUES (2);\n");
  const auto antes = Bancos();
  try {
    // The connection names no database; the expected counts say table a holds one row, and the
    // callback never asks for a cancel.
    TestarRestauracaoDump(
        {TServidorMariaDB::Host(), TServidorMariaDB::Usuario(), TServidorMariaDB::Senha(), "",
         TServidorMariaDB::Porta()},
        arquivo, {{"a", 1}}, [] { return false; }, "0");
    FAIL() << "restauração de teste quebrada aceita";
  } catch (const EvmErro& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("Falha na verificação: a restauração de teste falhou: ", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(Bancos(), antes);
}

TEST_F(TesteDeRestauracao, ContagemDiferenteFalhaNomeandoATabela) {
  CriarBancoFixture("origem");
  TConexaoMySQL conexao({TServidorMariaDB::Host(), TServidorMariaDB::Usuario(),
                         TServidorMariaDB::Senha(), "origem", TServidorMariaDB::Porta()});
  // The fixture's table order, a reserved word, must be counted correctly too.
  EXPECT_NO_THROW(CompararContagens(conexao, {{"grande", 3000}, {"vazia", 0}, {"order", 1}}));
  try {
    // vazia matches, so the message names grande. 3001 is the count the copy claims and 3000 the
    // count found in the database.
    CompararContagens(conexao, {{"vazia", 0}, {"grande", 3001}});
    FAIL() << "contagem diferente aceita";
  } catch (const EvmErro& e) {
    EXPECT_EQ(std::string(e.what()),
              "Falha na verificação: a tabela grande tem 3001 linhas na cópia e 3000 na "
              "restauração de teste");
  }
}

}  // namespace
}  // namespace velmarith::testes
