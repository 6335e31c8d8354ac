// The SQL file: its fixed lines, the order of its parts, the INSERT
// statements and the value literals.

#include <gtest/gtest.h>

#include <algorithm>

#include "Apoio/ServidorMariaDB.h"
#include "ApoioBackup.h"
#include "BancoDados/EscritorDump.h"
#include "BancoDados/NomesSQL.h"

namespace velmarith::testes {
namespace {

const char* const SEPARADOR =
    "-- ----------------------------------------------------------------------";

class DumpBanco : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsarTemporarioProprio();
    TServidorMariaDB::Iniciar();
  }

  // Backs up ABanco without packing and returns the SQL file's lines.
  std::vector<std::string> Dump(const std::string& ABanco) {
    TExecucao e;
    e.Banco = ABanco;
    e.Destino = FDestino / "copias";
    e.Historico = FDestino / "history.ini";
    e.Identificador = "";
    e.NomeBackup = ABanco;
    std::string erro = Executar(e);
    EXPECT_EQ(erro, "");
    auto copias = Entradas(e.Destino);
    EXPECT_EQ(copias.size(), 1u);
    return copias.empty() ? std::vector<std::string>{} : Linhas(e.Destino + "/" + copias[0]);
  }

  static size_t Posicao(const std::vector<std::string>& ALinhas, const std::string& ALinha) {
    return std::find(ALinhas.begin(), ALinhas.end(), ALinha) - ALinhas.begin();
  }

  TPastaTemporaria FDestino;
};

TEST_F(DumpBanco, BancoVazioDaSoAsLinhasFixas) {
  CriarBancoVazio("vazio");
  std::vector<std::string> esperado = {
      "-- MySQL Administrator dump 1.4",
      "CREATE DATABASE IF NOT EXISTS vazio;",
      "USE vazio;",
      "/*!40101 SET NAMES utf8mb4 */;",
      "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;",
      "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;",
      "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;",
      "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;",
      "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;",
      "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;",
      SEPARADOR,
      "-- Dump completo"};
  EXPECT_EQ(Dump("vazio"), esperado);
}

TEST_F(DumpBanco, TabelasDepoisViewsDepoisRotinas) {
  CriarBancoFixture("ordem");
  auto linhas = Dump("ordem");
  ASSERT_FALSE(linhas.empty());
  for (const auto& l : linhas) EXPECT_FALSE(l.empty());

  // Every base table before the first view; the views in the server's order.
  size_t ultimaTabela = 0;
  for (const char* t : {"tipos", "vazia", "grande", "literais", "`order`", "ocultas"}) {
    size_t p = Posicao(linhas, std::string("DROP TABLE IF EXISTS ") + t + ";");
    ASSERT_LT(p, linhas.size()) << t;
    EXPECT_EQ(linhas[p + 1].rfind("CREATE TABLE ", 0), 0u) << t;
    ultimaTabela = std::max(ultimaTabela, p);
  }
  size_t viewA = Posicao(linhas, "DROP VIEW IF EXISTS v_a;");
  size_t viewB = Posicao(linhas, "DROP VIEW IF EXISTS v_b;");
  ASSERT_LT(viewB, linhas.size());
  EXPECT_GT(viewA, ultimaTabela);
  EXPECT_LT(viewA, viewB);
  EXPECT_EQ(linhas[viewA + 1], "CREATE VIEW v_a AS SELECT 1 AS id, 1 AS dobro;");

  // Each routine and trigger after a separator: the settings it was made
  // under, its text between DELIMITER lines, the settings put back.
  std::vector<std::string> rotinas;
  size_t fecha = 0;
  for (size_t i = viewB; i + 8 < linhas.size(); ++i) {
    if (!linhas[i].starts_with("DELIMITER ") || linhas[i] == "DELIMITER ;") continue;
    EXPECT_EQ(linhas[i - 9], SEPARADOR);
    EXPECT_EQ(linhas[i - 4].rfind("/*!50003 SET sql_mode = '", 0), 0u) << linhas[i - 4];
    EXPECT_EQ(linhas[i + 2], linhas[i].substr(10));
    EXPECT_EQ(linhas[i + 3], "DELIMITER ;");
    EXPECT_EQ(linhas[i + 4], "/*!50003 SET sql_mode = @saved_sql_mode */ ;");
    rotinas.push_back(linhas[i + 1]);
    fecha = i + 7;
  }
  ASSERT_EQ(rotinas.size(), 3u);
  EXPECT_NE(rotinas[0].find("PROCEDURE `p_conta`"), std::string::npos) << rotinas[0];
  EXPECT_NE(rotinas[1].find("FUNCTION `f_dobro`"), std::string::npos) << rotinas[1];
  EXPECT_NE(rotinas[2].find("TRIGGER trg_grande"), std::string::npos) << rotinas[2];
  EXPECT_EQ(linhas[fecha + 1], SEPARADOR);
  // The procedure's own line breaks stay as the server returns them.
  EXPECT_NE(rotinas[0].find("\nBEGIN\n"), std::string::npos);

  // The views' definitions come last, in the same order.
  size_t finalA = Posicao(std::vector<std::string>(linhas.begin() + fecha, linhas.end()),
                          "DROP VIEW IF EXISTS v_a;");
  ASSERT_LT(fecha + finalA + 1, linhas.size());
  EXPECT_NE(linhas[fecha + finalA + 1].find("VIEW `v_a` AS select"), std::string::npos);
  ASSERT_GE(linhas.size(), 2u);
  EXPECT_EQ(linhas[linhas.size() - 2].back(), ';');
  // The closing line comes last: a dump cut short lacks it.
  EXPECT_EQ(linhas.back(), "-- Dump completo");
}

TEST_F(DumpBanco, TabelaSemLinhasNaoTemInsert) {
  CriarBancoFixture("semlinhas");
  auto linhas = Dump("semlinhas");
  size_t p = Posicao(linhas, "DROP TABLE IF EXISTS vazia;");
  ASSERT_LT(p, linhas.size());
  size_t q = p + 1;
  while (q < linhas.size() && !linhas[q].starts_with("DROP ")) {
    EXPECT_EQ(linhas[q].find("INSERT"), std::string::npos);
    EXPECT_EQ(linhas[q].find("KEYS"), std::string::npos);
    ++q;
  }
  // The creation statement, ended by ";", is all the table gets.
  EXPECT_TRUE(linhas[q - 1].starts_with(") ENGINE=InnoDB") && linhas[q - 1].ends_with(";"))
      << linhas[q - 1];
}

TEST_F(DumpBanco, ValoresComoLiteraisDoMySQL) {
  CriarBancoFixture("literais");
  auto linhas = Dump("literais");
  size_t p = Posicao(linhas, "INSERT INTO literais(id, n, d, txt, bl) VALUES");
  ASSERT_LT(p + 4, linhas.size());
  EXPECT_EQ(linhas[p - 1], "/*!40000 ALTER TABLE literais DISABLE KEYS */;");
  EXPECT_EQ(linhas[p + 1], " (1,-12.50,'2018-08-14','a\\'b\\\"c\\\\d',0x01FF),");
  EXPECT_EQ(linhas[p + 2], " (2,NULL,NULL,NULL,''),");
  EXPECT_EQ(linhas[p + 3], " (3,0.00,'2000-01-01','x\\0\\n\\r\\Z',NULL);");
  EXPECT_EQ(linhas[p + 4], "/*!40000 ALTER TABLE literais ENABLE KEYS */;");

  // Names MySQL would misread stay in backquotes; generated columns are
  // left out, hidden ones kept.
  EXPECT_LT(Posicao(linhas, "INSERT INTO `order`(id, `key`, `a b`, `1x`) VALUES"), linhas.size());
  EXPECT_LT(Posicao(linhas, " (1,'k',2,3);"), linhas.size());
  EXPECT_LT(Posicao(linhas, "INSERT INTO ocultas(id, segredo) VALUES"), linhas.size());
  // Text outside Windows-1252 travels as UTF-8.
  bool emoji = std::any_of(linhas.begin(), linhas.end(),
                           [](const std::string& l) { return l.find("😀 ação €") != l.npos; });
  EXPECT_TRUE(emoji);
}

TEST_F(DumpBanco, InsertsDivididosPeloTamanho) {
  CriarBancoFixture("divisao", 3000);
  auto linhas = Dump("divisao");
  const std::string insert = "INSERT INTO grande(id, texto) VALUES";
  size_t p = Posicao(linhas, insert);
  ASSERT_LT(p, linhas.size());
  int comandos = 0, linhasDeDados = 0;
  while (linhas[p] == insert) {
    ++comandos;
    size_t tamanho = insert.size() + 2;
    for (++p;; ++p) {
      const std::string& linha = linhas.at(p);
      ASSERT_TRUE(linha.starts_with(" (")) << linha;
      ++linhasDeDados;
      tamanho += linha.size() + 2;
      bool excede = tamanho > TEscritorDump::TAMANHO_INSERT - 2 * linha.size();
      if (linha.back() == ';') {
        ++p;
        // A statement ends at the table's end or at the first row that
        // takes it past the limit, never earlier.
        if (linhas[p] == insert) {
          EXPECT_TRUE(excede);
        }
        break;
      }
      EXPECT_EQ(linha.back(), ',');
      EXPECT_FALSE(excede) << "statement " << comandos << " went on past the limit";
    }
  }
  EXPECT_GT(comandos, 3);
  EXPECT_EQ(linhasDeDados, 3000);
  EXPECT_EQ(linhas[p], "/*!40000 ALTER TABLE grande ENABLE KEYS */;");
}

TEST(NomeSql, CitaSoQuandoPreciso) {
  struct {
    const char* Nome;
    const char* Esperado;
  } casos[] = {{"tipos", "tipos"}, {"order", "`order`"}, {"Select", "`Select`"}, {"a b", "`a b`"},
               {"1x", "`1x`"},     {"123", "`123`"},     {"ação", "ação"},       {"a`b", "`a``b`"},
               {"x😀", "`x😀`"},     {"", "``"},           {"a-b", "`a-b`"},       {"_$x", "_$x"}};
  for (const auto& c : casos) EXPECT_EQ(NomeSql(c.Nome), c.Esperado) << c.Nome;
}

}  // namespace
}  // namespace velmarith::testes
