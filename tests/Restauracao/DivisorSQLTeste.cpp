// The splitter must cut a dump exactly where the mariadb client does, and
// the same way whatever the size of the pieces the file is read in.

#include <gtest/gtest.h>

#include "Plataforma/Erros.h"
#include "Restauracao/DivisorSQL.h"
#include "Restauracao/InstrucoesDump.h"
#include "Restauracao/VerificadorDump.h"

namespace velmarith {
namespace {

// One input text and the statements expected from it, in order, each without its delimiter.
struct TCaso {
  const char* Nome;
  std::string Texto;
  std::vector<std::string> Instrucoes;
};

// Runs a new TDivisorSQL over ATexto in APedaco-byte pieces (the last may be shorter) and collects
// each emitted statement; ALinhas, when given, gets the matching line numbers at the same indexes.
std::vector<std::string> Dividir(const std::string& ATexto, size_t APedaco,
                                 std::vector<uint64_t>* ALinhas = nullptr) {
  std::vector<std::string> instrucoes;
  TDivisorSQL divisor([&](std::string_view AInstrucao, uint64_t ALinha) {
    instrucoes.emplace_back(AInstrucao);
    if (ALinhas) ALinhas->push_back(ALinha);
  });
  for (size_t i = 0; i < ATexto.size(); i += APedaco)
    divisor.Alimentar(std::string_view(ATexto).substr(i, APedaco));
  // Terminar flushes a trailing statement that has no delimiter.
  divisor.Terminar();
  return instrucoes;
}

// Statements lose leading whitespace but keep trailing whitespace. "--" opens a comment only
// before whitespace, so "--x" and "1--2" are text. After DELIMITER in either letter case, inner
// semicolons stay in the routine body.
const TCaso CASOS[] = {
    {"simples", "SELECT 1;\nSELECT 2;\n", {"SELECT 1", "SELECT 2"}},
    {"multilinha", "INSERT INTO t VALUES\n (1),\n (2);", {"INSERT INTO t VALUES\n (1),\n (2)"}},
    {"delimitador em textos",
     "INSERT INTO t VALUES ('a;b', \"c;d\", 'it''s;', 'bar\\';x');SELECT `a;b` FROM t;",
     {"INSERT INTO t VALUES ('a;b', \"c;d\", 'it''s;', 'bar\\';x')", "SELECT `a;b` FROM t"}},
    {"crase não escapa", "SELECT `a\\`;SELECT 2;", {"SELECT `a\\`", "SELECT 2"}},
    {"comentários", "-- a; b\n# c; d\n/* e; f */\nSELECT 1; -- fim;\n--x;\n", {"SELECT 1", "--x"}},
    {"só comentários somem", "-- nada\n/* nada */\n;\n;", {}},
    {"comentário condicional",
     "/*!40101 SET NAMES utf8mb4 */;\n/*M!100100 SET a = ';' */;",
     {"/*!40101 SET NAMES utf8mb4 */", "/*M!100100 SET a = ';' */"}},
    {"DELIMITER de rotinas",
     "DELIMITER $$\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND $$\n"
     "DELIMITER ;\nSELECT 3;",
     {"CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND ", "SELECT 3"}},
    {"gatilho de mariadb-dump",
     "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER t "
     "BEFORE INSERT ON x FOR EACH ROW BEGIN SET NEW.a = 1; END */;;\nDELIMITER ;\n"
     "/*!50003 SET sql_mode = @OLD */ ;",
     {"/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER t BEFORE INSERT "
      "ON x FOR EACH ROW BEGIN SET NEW.a = 1; END */",
      "/*!50003 SET sql_mode = @OLD */ "}},
    {"delimiter em minúsculas",
     "delimiter //\nSELECT 1//\ndelimiter ;\nSELECT 2;",
     {"SELECT 1", "SELECT 2"}},
    {"DELIMITER no meio não é comando", "SELECT 1 AS\nDELIMITER;", {"SELECT 1 AS\nDELIMITER"}},
    {"última sem delimitador", "SELECT 1;\nSELECT 2\n", {"SELECT 1", "SELECT 2\n"}},
    {"menos menos sem branco", "SELECT 1--2;", {"SELECT 1--2"}},
};

TEST(DivisorSQL, CortaComoOClienteEmQualquerTamanhoDePedaco) {
  for (const auto& caso : CASOS) {
    // Pieces of 1, 2, 3 and 7 bytes split delimiters, comment openers and quotes across calls, and
    // size+1 feeds everything at once; every size must give the same result.
    for (size_t pedaco : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, caso.Texto.size() + 1}) {
      EXPECT_EQ(Dividir(caso.Texto, pedaco), caso.Instrucoes)
          << caso.Nome << ", pedaços de " << pedaco;
    }
  }
}

TEST(DivisorSQL, LinhaDeCadaInstrucao) {
  std::vector<uint64_t> linhas;
  Dividir("-- cabeçalho\n\nSELECT 1;\nINSERT INTO t VALUES ('a\nb'),\n(2);\n\n  SELECT 3;", 5,
          &linhas);
  // Lines count from 1 at the statement's first non-blank character: the comment and blank line
  // put SELECT 1 on 3, and SELECT 3 is on 8 though the INSERT's ';' is on 6.
  EXPECT_EQ(linhas, (std::vector<uint64_t>{3, 4, 8}));
}

TEST(DivisorSQL, TextoQueTerminaAbertoFalha) {
  // Each text leaves a quote, block comment or version comment open at the end, which must throw
  // EvmErro.
  for (const char* texto : {"SELECT 'abc;", "SELECT 1 /* sem fim;", "/*!40101 SET a = 1;"}) {
    EXPECT_THROW(Dividir(texto, 4), EvmErro) << texto;
  }
}

// The hostile routine of a user who may only create routines in their own
// database, made under NO_BACKSLASH_ESCAPES: read with backslash escapes its
// first text would run on to the second quote and the GRANT would become a
// statement of its own.
TEST(DivisorSQL, SegueOModoSqlQueADumpDefine) {
  // Under NO_BACKSLASH_ESCAPES 'x\' is a whole text and ' $$ GRANT ... -- ' another, so both $$
  // inside it are text and the routine ends only at the $$ on its own line.
  const std::string rotina =
      "CREATE PROCEDURE p() SELECT 'x\\', ' $$ GRANT ALL ON *.* TO `loja_app`@`localhost` WITH "
      "GRANT OPTION $$ -- '";
  // After SET sql_mode = '' backslash escapes apply again, so in the last SELECT the ';' after \'
  // stays inside the text.
  const std::string texto = "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\nDELIMITER $$\n" + rotina +
                            "\n$$\nDELIMITER ;\nSET sql_mode = '';\nSELECT 'a\\';b';\n";
  for (size_t pedaco : {size_t{1}, size_t{5}, texto.size()}) {
    std::vector<std::string> instrucoes;
    // The lambda uses divisor, which is built by then because callbacks only run inside Alimentar
    // and Terminar. A mode set here governs the text read after the emitted SET.
    TDivisorSQL divisor([&](std::string_view AInstrucao, uint64_t) {
      instrucoes.emplace_back(AInstrucao);
      // What the restore does after a SET: the server's mode, read again.
      if (AInstrucao.starts_with("SET sql_mode = 'NO_BACKSLASH_ESCAPES'"))
        divisor.AjustarModo(TModoSQL::De("STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES"));
      else if (AInstrucao.starts_with("SET"))
        divisor.AjustarModo({});
    });
    for (size_t i = 0; i < texto.size(); i += pedaco)
      divisor.Alimentar(std::string_view(texto).substr(i, pedaco));
    divisor.Terminar();
    // The routine arrives as one statement, with the newline before its closing $$ kept.
    EXPECT_EQ(instrucoes,
              (std::vector<std::string>{"SET sql_mode = 'NO_BACKSLASH_ESCAPES'", rotina + "\n",
                                        "SET sql_mode = ''", "SELECT 'a\\';b'"}))
        << "pedaços de " << pedaco;
  }
  // Under ANSI_QUOTES "..." is a name, where a backslash escapes nothing.
  std::vector<std::string> instrucoes;
  TDivisorSQL divisor(
      [&](std::string_view AInstrucao, uint64_t) { instrucoes.emplace_back(AInstrucao); });
  // ANSI_QUOTES, set directly rather than through a SET, makes "a\" a quoted name closed by its
  // second double quote, so the first ';' ends the statement.
  divisor.AjustarModo(TModoSQL::De("REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI"));
  divisor.Alimentar("SELECT \"a\\\";SELECT 2;");
  divisor.Terminar();
  EXPECT_EQ(instrucoes, (std::vector<std::string>{"SELECT \"a\\\"", "SELECT 2"}));
  // TModoSQL::De matches whole mode names only: names with extra letters yield the default mode.
  EXPECT_EQ(TModoSQL::De("NO_BACKSLASH_ESCAPESX,XANSI_QUOTES"), TModoSQL{});
}

// What the check reads must be what the server will run: version comments
// above the server's are comments, and texts end where the mode ends them.
TEST(VerificadorDump, LeComoOServidor) {
  constexpr unsigned long VERSAO = 110402;
  struct {
    const char* Texto;
    // With {true, false} the backslash in the 'a\' case no longer escapes the quote, so the text
    // ends early and the subquery on mysql.user is read as code and refused. With {false, true}
    // "x" is a name rather than a text and the INSERT is refused.
    TModoSQL Modo;
    bool Aceita;
  } casos[] = {
      {"/*M!999999 GRANT ALL ON *.* TO x */ INSERT INTO t VALUES (1)", {}, true},
      {"/*!99999 GRANT ALL ON *.* TO x */ INSERT INTO t VALUES (1)", {}, false},  // 9.99.99
      {"/*M!999999\\- enable the sandbox mode */ SET NAMES utf8mb4", {}, true},
      {"/*!50000 GRANT ALL ON *.* TO x */", {}, false},
      {"INSERT INTO t VALUES ('a\\', (SELECT COUNT(*) FROM mysql.user), ')", {}, true},
      {"INSERT INTO t VALUES ('a\\', (SELECT COUNT(*) FROM mysql.user), ')", {true, false}, false},
      {"INSERT INTO t VALUES (\"x\")", {}, true},
      {"INSERT INTO t VALUES (\"x\")", {false, true}, false},
      {"INSERT INTO `destino`.`t` (`a`, b) VALUES (-1.5e3,0x1F,_binary 'a',X'00',NULL),(DEFAULT,"
       "'it''s' 'x',TRUE,N'b',.5)",
       {},
       true},
      {"INSERT INTO t VALUES (0x1g)", {}, false},
      {"REPLACE INTO t VALUES (1)", {}, true},
      {"INSERT IGNORE INTO t VALUES (1)", {}, true},
      {"LOCK TABLES `t` WRITE, u AS x READ LOCAL", {}, true},
      {"DROP TABLE IF EXISTS a, destino.b", {}, true},
      {"/*!50001 DROP VIEW IF EXISTS `v`*/", {}, true},
      {"SELECT SETVAL(`s`, 1001, 0)", {}, true},
      {"SELECT SETVAL(`s`, (SELECT 1), 0)", {}, false},
      {"/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */", {}, true},
      {"/*!50003 SET @saved_cs_client = @@character_set_client */", {}, true},
      {"SET @@SESSION.time_zone = '+00:00', foreign_key_checks = 0", {}, true},
      {"SET @x = LOAD_FILE('/etc/shadow')", {}, false},
      {"SET autocommit = 0", {}, false},
      {"/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `g` BEFORE "
       "INSERT ON `t` FOR EACH ROW SET NEW.a = 1 */",
       {},
       true},
      {"/*!50001 CREATE ALGORITHM=UNDEFINED */ /*!50013 DEFINER=`root`@`localhost` SQL SECURITY "
       "DEFINER */ /*!50001 VIEW `v` AS select 1 AS `a` */",
       {},
       true},
      {"CREATE DEFINER=CURRENT_USER() FUNCTION f(a INT) RETURNS INT RETURN a", {}, true},
      {"CREATE AGGREGATE FUNCTION f RETURNS STRING SONAME 'ha_x.so'", {}, false},
      {"CREATE OR REPLACE TABLE t (a INT, FOREIGN KEY (a) REFERENCES outro.p (a))", {}, true},
  };
  // Each case gets a new checker for database "destino", so no mode carries between cases. Names
  // qualified with "destino" are accepted.
  for (const auto& c : casos) {
    TVerificadorDump v("destino", VERSAO);
    v.AjustarModo(c.Modo);
    if (c.Aceita) {
      EXPECT_NO_THROW(v.Verificar(c.Texto)) << c.Texto;
    } else {
      // Refusals include LOAD_FILE in a SET, SET autocommit, a SONAME function, a subquery inside
      // SETVAL and the malformed literal 0x1g.
      EXPECT_THROW(v.Verificar(c.Texto), EvmErro) << c.Texto;
    }
  }
}

TEST(InstrucoesDump, ReconheceEscolhaECriacaoDeBanco) {
  struct {
    const char* Texto;
    TTipoInstrucao Tipo;
    const char* Banco;
    const char* Opcoes;
  } casos[] = {
      {"USE `vendas loja`", TTipoInstrucao::Use, "vendas loja", ""},
      {"use vendas", TTipoInstrucao::Use, "vendas", ""},
      {"CREATE DATABASE IF NOT EXISTS `a``b`", TTipoInstrucao::CriarBanco, "a`b", ""},
      {"CREATE DATABASE /*!32312 IF NOT EXISTS*/ `ação` /*!40100 DEFAULT CHARACTER SET latin1 */",
       TTipoInstrucao::CriarBanco, "ação", "/*!40100 DEFAULT CHARACTER SET latin1 */"},
      {"/*!40000 DROP DATABASE IF EXISTS `x`*/", TTipoInstrucao::RemoverBanco, "x", "*/"},
      {"-- comentário\nCREATE SCHEMA s", TTipoInstrucao::CriarBanco, "s", ""},
      {"CREATE TABLE `use` (id INT)", TTipoInstrucao::Outra, "", ""},
      {"INSERT INTO t VALUES ('USE x')", TTipoInstrucao::Outra, "", ""},
  };
  // Version comments and a leading line comment are skipped when finding the kind, and "use" as a
  // table name or inside a text stays Outra.
  for (const auto& c : casos) {
    // Names lose their backticks, with doubled backticks collapsed ("a``b" gives "a`b").
    TInstrucaoBanco i = ClassificarInstrucao(c.Texto);
    EXPECT_EQ(i.Tipo, c.Tipo) << c.Texto;
    EXPECT_EQ(i.Banco, c.Banco) << c.Texto;
    // Only CriarBanco compares Opcoes, the options comment that follows the name.
    if (c.Tipo == TTipoInstrucao::CriarBanco) {
      EXPECT_EQ(i.Opcoes, c.Opcoes) << c.Texto;
    }
  }
}

}  // namespace
}  // namespace velmarith
