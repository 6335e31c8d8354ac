// The splitter must cut a dump exactly where the mariadb client does, and
// the same way whatever the size of the pieces the file is read in.

#include "Restauracao/DivisorSQL.h"

#include <gtest/gtest.h>

#include "Plataforma/Erros.h"
#include "Restauracao/InstrucoesDump.h"

namespace velmarith {
namespace {

// One input text and the statements expected from it, in order, each without its delimiter.
struct TCaso {
  const char* Nome;
  std::string Texto;
  std::vector<std::string> Instrucoes;
};

// Feeds ATexto to a new TDivisorSQL in APedaco-byte pieces (the last may be shorter) and returns
// the statements it emits; ALinhas, when given, gets each statement's line at the same index.
std::vector<std::string> Dividir(const std::string& ATexto, size_t APedaco,
                                 std::vector<uint64_t>* ALinhas = nullptr) {
  std::vector<std::string> instrucoes;
  TDivisorSQL divisor([&](std::string_view AInstrucao, uint64_t ALinha) {
    instrucoes.emplace_back(AInstrucao);
    if (ALinhas) ALinhas->push_back(ALinha);
  });
  for (size_t i = 0; i < ATexto.size(); i += APedaco)
    divisor.Alimentar(std::string_view(ATexto).substr(i, APedaco));
  // Terminar emits a last statement that lacks a delimiter, such as "SELECT 2\n".
  divisor.Terminar();
  return instrucoes;
}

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
    // Sizes 1, 2, 3 and 7 cut delimiters such as "$$" and ";;", comment openers and quotes across
    // calls; size+1 sends the whole text in one call.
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
  // Lines count from 1 at a statement's first non-blank character: 3 after the comment and blank
  // line, 4 for the INSERT, and 8 for SELECT 3 though the INSERT's ';' is on 6.
  EXPECT_EQ(linhas, (std::vector<uint64_t>{3, 4, 8}));
}

TEST(DivisorSQL, TextoQueTerminaAbertoFalha) {
  // An open quote, block comment or version comment at the end of input throws EvmErro.
  for (const char* texto : {"SELECT 'abc;", "SELECT 1 /* sem fim;", "/*!40101 SET a = 1;"}) {
    EXPECT_THROW(Dividir(texto, 4), EvmErro) << texto;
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
  // Names come back without backticks, with doubled ones collapsed ("a``b" gives "a`b"). Version
  // comments and a leading line comment are skipped, while "use" as a table name or inside a text
  // leaves the kind Outra.
  for (const auto& c : casos) {
    TInstrucaoBanco i = ClassificarInstrucao(c.Texto);
    EXPECT_EQ(i.Tipo, c.Tipo) << c.Texto;
    EXPECT_EQ(i.Banco, c.Banco) << c.Texto;
    // Opcoes, the options comment after the name, is compared only for database creation.
    if (c.Tipo == TTipoInstrucao::CriarBanco) {
      EXPECT_EQ(i.Opcoes, c.Opcoes) << c.Texto;
    }
  }
}

}  // namespace
}  // namespace velmarith
