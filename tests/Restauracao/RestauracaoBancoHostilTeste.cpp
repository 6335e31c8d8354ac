// Dumps as a hostile database user or a hostile file would shape them: a
// routine whose text hides statements, names that hold delimiters, dumps
// that reach beyond the database restored into, and the scratch database a
// killed test restore leaves.

#include <gtest/gtest.h>

#include <filesystem>

#include "Apoio/ProgramaExterno.h"
#include "Apoio/ReceptorSyslog.h"
#include "Apoio/ServidorMariaDB.h"
#include "ApoioBackup.h"
#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/RestauracaoTeste.h"
#include "BancoDados/untBackupDataBase.h"
#include "Plataforma/Erros.h"
#include "Restauracao/RestauracaoBanco.h"

namespace velmarith::testes {
namespace {

const char* const IDENTIFICADOR = "{5A0E0B4C-0F5B-4E7A-9C1D-2B3C4D5E6F70}";

// The routine of the report, made by a user whose rights are on `loja` only.
const char* const ROTINA_HOSTIL =
    "CREATE PROCEDURE p() SELECT 'x\\', ' $$ GRANT ALL ON *.* TO `loja_app`@`localhost` WITH "
    "GRANT OPTION $$ -- '";

using TLinhas = std::vector<std::vector<std::string>>;

class DumpHostil : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsarTemporarioProprio();
    TServidorMariaDB::Iniciar();
    // The backup account may grant anything: a hidden GRANT run as it works.
    TServidorMariaDB::ExecutarSQL(
        "CREATE USER IF NOT EXISTS copia@'%' IDENTIFIED BY 'copia';"
        "GRANT ALL ON *.* TO copia@'%' WITH GRANT OPTION;"
        "CREATE USER IF NOT EXISTS loja_app@'%' IDENTIFIED BY 'loja';"
        "CREATE USER IF NOT EXISTS loja_app@localhost IDENTIFIED BY 'loja';"
        "GRANT ALL ON loja.* TO loja_app@'%';"
        "GRANT ALL ON loja.* TO loja_app@localhost");
  }
  void TearDown() override {
    for (const char* b : {"loja", "loja_restaurado", "recusa", "outro", "falha"})
      TServidorMariaDB::ExecutarSQL(std::string("DROP DATABASE IF EXISTS `") + b + "`");
  }

  static TServidorBanco Copia() {
    return {TServidorMariaDB::Host(), TServidorMariaDB::Porta(), "copia", "copia"};
  }

  // The program's command line for AArquivo with the backup account.
  std::vector<std::string> Comando(const std::string& AArquivo) {
    GravarBytes(FPasta / "senha_banco", "copia\n");
    return {VELMARITH_RESTAURAR_COPIAS,
            "banco",
            AArquivo,
            "--servidor=" + TServidorMariaDB::Host(),
            "--porta=" + std::to_string(TServidorMariaDB::Porta()),
            "--usuario=copia",
            "--senha-banco-arquivo=" + (FPasta / "senha_banco")};
  }

  TPastaTemporaria FPasta;
};

// Every global right of loja_app's accounts.
std::vector<std::string> DireitosGlobais() {
  std::vector<std::string> globais;
  for (const char* conta : {"loja_app@localhost", "loja_app@'%'"})
    for (const auto& linha : TServidorMariaDB::Consultar(std::string("SHOW GRANTS FOR ") + conta))
      if (linha.at(0).find(" ON *.* ") != std::string::npos &&
          linha.at(0).rfind("GRANT USAGE ON *.* ", 0) != 0)
        globais.push_back(linha.at(0));
  return globais;
}

// The routines and triggers of ABanco as the server holds them.
TLinhas Definicoes(const std::string& ABanco) {
  TLinhas d = TServidorMariaDB::Consultar(
      "SELECT ROUTINE_NAME, ROUTINE_DEFINITION, SQL_MODE, CHARACTER_SET_CLIENT FROM "
      "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '" +
      ABanco + "' ORDER BY 1");
  for (auto& g : TServidorMariaDB::Consultar(
           "SELECT TRIGGER_NAME, ACTION_STATEMENT, SQL_MODE, CHARACTER_SET_CLIENT FROM "
           "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '" +
           ABanco + "' ORDER BY 1"))
    d.push_back(std::move(g));
  return d;
}

// The backup, its test restore, Restaurar_Copias and the mariadb client all
// bring the routines back as they were, and none runs the GRANT hidden in
// one of them.
TEST_F(DumpHostil, RotinaQueEscondeUmGrantNaoConcedeNada) {
  TServidorMariaDB::ExecutarSQL("CREATE DATABASE loja");
  {
    TConexaoMySQL loja(
        {TServidorMariaDB::Host(), "loja_app", "loja", "loja", TServidorMariaDB::Porta()});
    loja.Executar("CREATE TABLE t (id INT)");
    loja.Executar("INSERT INTO t VALUES (1), (2)");
    loja.Executar("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
    loja.Executar(ROTINA_HOSTIL);
    loja.Executar("CREATE TRIGGER g BEFORE INSERT ON t FOR EACH ROW SET NEW.id = LENGTH('x\\')");
    loja.Executar("SET SESSION sql_mode = DEFAULT");
    // Names that hold the usual delimiters: "$$", then both "$$" and ";;".
    loja.Executar("CREATE PROCEDURE q() SELECT 1 AS a$$b");
    loja.Executar("CREATE PROCEDURE r() SELECT ';;' AS a$$b");
  }
  const TLinhas definicoes = Definicoes("loja");
  ASSERT_EQ(definicoes.size(), 4u);
  ASSERT_TRUE(DireitosGlobais().empty());

  TRelogioFixo relogio(CriarDataHora(2018, 8, 14, 23, 30, 5));
  TvmBackupDataBase backup(relogio);
  backup.ArquivoHistorico = FPasta / "history.ini";
  backup.TestarRestauracao = true;
  backup.Executar("LOJA", TServidorMariaDB::Host(), "copia", "copia", "loja",
                  TServidorMariaDB::Porta(), FPasta / "copias", false, TSenhaZip(), 0,
                  IDENTIFICADOR, true);
  EXPECT_EQ(DireitosGlobais(), std::vector<std::string>{}) << "depois da restauração de teste";
  const auto copias = Entradas(FPasta / "copias");
  ASSERT_EQ(copias.size(), 1u);
  const std::string arquivo = FPasta / ("copias/" + copias[0]);

  auto r = ExecutarPrograma(Comando(arquivo));
  ASSERT_EQ(r.Codigo, 0) << r.Saida;
  EXPECT_EQ(DireitosGlobais(), std::vector<std::string>{}) << "depois de Restaurar_Copias";
  EXPECT_EQ(Definicoes("loja_restaurado"), definicoes);

  TServidorMariaDB::ExecutarSQL("DROP DATABASE loja");
  EXPECT_EQ(Restaurar(arquivo), "");
  EXPECT_EQ(DireitosGlobais(), std::vector<std::string>{}) << "depois do cliente mariadb";
  EXPECT_EQ(Definicoes("loja"), definicoes);
}

TEST(DelimitadorPara, NuncaOcorreNoTexto) {
  EXPECT_EQ(DelimitadorPara("SELECT 1"), ";;");
  EXPECT_EQ(DelimitadorPara("SELECT ';;' AS a"), "$$");
  EXPECT_EQ(DelimitadorPara("SELECT ';;' AS a$$b"), "$$1$$");
  EXPECT_EQ(DelimitadorPara("SELECT ';;$$1$$' AS a$$b"), "$$2$$");
}

// What the server holds that a dump must not touch.
TLinhas Estado() {
  TLinhas e = TServidorMariaDB::Consultar("SHOW DATABASES");
  for (auto& l : TServidorMariaDB::Consultar(
           "SELECT User, Host, Priv FROM mysql.global_priv ORDER BY User, Host"))
    e.push_back(std::move(l));
  for (auto& l : TServidorMariaDB::Consultar("SELECT id FROM outro.t ORDER BY id"))
    e.push_back(std::move(l));
  e.push_back({TServidorMariaDB::Valor("SELECT @@GLOBAL.max_connections"),
               TServidorMariaDB::Valor("SELECT COUNT(*) FROM information_schema.ROUTINES")});
  return e;
}

// Statements a dump does not hold, each the third line of a small dump: the
// restore refuses it before running it, names its line, and leaves the
// server as it was.
TEST_F(DumpHostil, InstrucoesQueNaoSaoDeUmDumpSaoRecusadas) {
  TServidorMariaDB::ExecutarSQL(
      "CREATE DATABASE outro; CREATE TABLE outro.t (id INT); INSERT INTO outro.t VALUES (7);"
      "CREATE PROCEDURE outro.p() DROP TABLE outro.t");
  const std::string saida = FPasta / "saida.txt";
  struct {
    std::string Instrucao;
    int Linha = 3;
  } casos[] = {
      {"CREATE OR REPLACE DATABASE outro"},
      {"EXECUTE IMMEDIATE 'DROP DATABASE outro'"},
      {"PREPARE s FROM 'DROP DATABASE outro'"},
      {"EXECUTE s"},
      {"CALL outro.p()"},
      {"DROP TABLE outro.t"},
      {"DROP TABLE IF EXISTS `outro`.`t`"},
      {"INSERT INTO outro.t VALUES (99)"},
      {"INSERT INTO a SELECT id FROM outro.t"},
      {"INSERT INTO a VALUES ((SELECT COUNT(*) FROM outro.t))"},
      {"GRANT ALL ON *.* TO loja_app@localhost WITH GRANT OPTION"},
      {"/*!50000 GRANT ALL ON *.* TO loja_app@localhost */"},
      {"CREATE USER intruso@'%'"},
      {"SET GLOBAL max_connections = 7"},
      {"SET @@global.max_connections = 7"},
      {"SET STATEMENT max_statement_time = 1 FOR DROP DATABASE outro"},
      {"SET PASSWORD FOR loja_app@localhost = PASSWORD('x')"},
      {"SET @x = outro.f()"},
      {"SELECT id FROM outro.t INTO OUTFILE '" + saida + "'"},
      {"LOAD DATA INFILE '/etc/passwd' INTO TABLE a"},
      {"SHUTDOWN"},
      {"CREATE TABLE b AS SELECT id FROM outro.t"},
      {"CREATE TABLE b (id INT) ENGINE=MRG_MyISAM UNION=(outro.t)"},
      {"CREATE FUNCTION f RETURNS STRING SONAME 'ha_x.so'"},
      {"CREATE TRIGGER g BEFORE INSERT ON outro.t FOR EACH ROW SET NEW.id = 0"},
      {"ALTER DATABASE outro CHARACTER SET latin1"},
      {"ALTER TABLE outro.t DISABLE KEYS"},
      {"DO RELEASE_ALL_LOCKS()"},
      // A trigger made before the rows would run during the restore.
      {"CREATE TRIGGER g BEFORE INSERT ON a FOR EACH ROW INSERT INTO outro.t VALUES (5);\n"
       "INSERT INTO a VALUES (2)",
       4},
      // Under the mode the dump set, the server would run the query.
      {"SET sql_mode = 'NO_BACKSLASH_ESCAPES';\n"
       "INSERT INTO a VALUES ('x\\', (SELECT COUNT(*) FROM outro.t), '')",
       4},
  };
  const TLinhas antes = Estado();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Instrucao);
    const std::string arquivo = FPasta / "hostil.sql";
    GravarBytes(arquivo, "CREATE TABLE a (id INT);\nINSERT INTO a VALUES (1);\n" + c.Instrucao +
                             ";\nINSERT INTO a VALUES (3);\n");
    TPedidoRestauracaoBanco pedido;
    pedido.Servidor = Copia();
    pedido.Arquivo = arquivo;
    pedido.Banco = "recusa";
    try {
      RestaurarBanco(pedido);
      ADD_FAILURE() << "restaurado";
    } catch (const EvmErro& e) {
      const std::string mensagem = e.what();
      EXPECT_NE(mensagem.find("Instrução recusada na linha " + std::to_string(c.Linha)),
                std::string::npos)
          << mensagem;
    }
    EXPECT_EQ(Estado(), antes);
    EXPECT_FALSE(std::filesystem::exists(saida));
  }
}

// Restaurar_Copias ends with status 1 and says why when a statement fails
// or is refused; nothing is restored.
TEST_F(DumpHostil, FalhaOuRecusaTerminaComSituacao1) {
  const struct {
    const char* Conteudo;
    const char* Mensagem;
  } casos[] = {
      {"CREATE TABLE a (id INT);\nINSERT INTO nao_existe VALUES (1);\n", "linha 2"},
      {"CREATE TABLE a (id INT);\nSHUTDOWN;\n", "Instrução recusada na linha 2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Conteudo);
    const std::string arquivo = FPasta / "falha.sql";
    GravarBytes(arquivo, c.Conteudo);
    const auto bancos = TServidorMariaDB::Consultar("SHOW DATABASES");
    auto r = ExecutarPrograma(Comando(arquivo));
    EXPECT_EQ(r.Codigo, 1) << r.Saida;
    EXPECT_NE(r.Saida.find(c.Mensagem), std::string::npos) << r.Saida;
    EXPECT_EQ(TServidorMariaDB::Consultar("SHOW DATABASES"), bancos);
  }
}

// A test restore killed with the service leaves its scratch database; the
// task's next run drops it and says so. Databases of other tasks, or names
// not of our shape, stay.
TEST_F(DumpHostil, BancoDeTesteDeixadoSaiNaProximaExecucao) {
  const std::string marca = MarcaRascunho(IDENTIFICADOR);
  ASSERT_EQ(marca, "5a0e0b4c0f5b4e7a9c1d2b3c4d5e6f70");
  const std::string deixado = "velmarith_verificacao_" + marca + "_0123abcd";
  const std::vector<std::string> ficam = {
      "velmarith_verificacao_" + MarcaRascunho("{11111111-0F5B-4E7A-9C1D-2B3C4D5E6F70}") +
          "_0123abcd",
      "velmarith_verificacao_" + marca + "_0123abcd0"};
  for (const auto& b : ficam) TServidorMariaDB::ExecutarSQL("CREATE DATABASE `" + b + "`");
  TServidorMariaDB::ExecutarSQL("CREATE DATABASE `" + deixado + "`; CREATE TABLE `" + deixado +
                                "`.t (id INT); CREATE DATABASE loja; CREATE TABLE loja.t (id INT)");

  TReceptorSyslog receptor;
  TRelogioFixo relogio(CriarDataHora(2018, 8, 14, 23, 30, 5));
  TvmBackupDataBase backup(relogio);
  backup.ArquivoHistorico = FPasta / "history.ini";
  backup.Executar("LOJA", TServidorMariaDB::Host(), "copia", "copia", "loja",
                  TServidorMariaDB::Porta(), FPasta / "copias", false, TSenhaZip(), 0,
                  IDENTIFICADOR, true);
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE "
                                    "SCHEMA_NAME = '" +
                                    deixado + "'"),
            "0");
  for (const auto& b : ficam) {
    EXPECT_EQ(
        TServidorMariaDB::Valor(
            "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + b + "'"),
        "1")
        << b;
    TServidorMariaDB::ExecutarSQL("DROP DATABASE `" + b + "`");
  }
  bool dito = false;
  while (auto evento = receptor.Receber())
    if (evento->Mensagem.find(deixado) != std::string::npos) {
      dito = true;
      break;
    }
  EXPECT_TRUE(dito);
}

}  // namespace
}  // namespace velmarith::testes
