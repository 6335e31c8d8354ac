// Large tables read in key ranges on two connections sharing one snapshot:
// the file is byte for byte the one a single connection writes, a dump taken
// while money moves between rows restores to one moment, and an account
// without RELOAD reads on one connection.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaComEntrada.h"
#include "Apoio/ServidorMariaDB.h"
#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/EscritorDump.h"
#include "BancoDados/EscritorLinhas.h"
#include "BancoDados/LeituraFaixas.h"

namespace velmarith::testes {
namespace {

constexpr int CONTAS = 120000;
constexpr int SALDO = 1000;

TParametrosConexao Parametros(const std::string& ABanco, const std::string& AUsuario = "",
                              const std::string& ASenha = "") {
  return {TServidorMariaDB::Host(), AUsuario.empty() ? TServidorMariaDB::Usuario() : AUsuario,
          ASenha.empty() ? TServidorMariaDB::Senha() : ASenha, ABanco, TServidorMariaDB::Porta()};
}

std::string Ler(const std::string& ACaminho) {
  std::ifstream arquivo(ACaminho, std::ios::binary);
  std::stringstream texto;
  texto << arquivo.rdbuf();
  return texto.str();
}

class LeituraFaixas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TServidorMariaDB::Iniciar();
    // Keys with gaps and below zero, text that looks like SQL, NULs, line
    // breaks, quotes, NULLs and binary values; and a table of accounts.
    TServidorMariaDB::ExecutarSQL(
        "DROP DATABASE IF EXISTS faixas; CREATE DATABASE faixas; USE faixas;"
        "CREATE TABLE dados (id BIGINT PRIMARY KEY, t TEXT NULL, b BLOB, d DOUBLE) "
        "ENGINE=InnoDB;"
        "INSERT INTO dados SELECT CAST(seq AS SIGNED) * 3 - 50000, IF(seq MOD 7 = 0, NULL, "
        "CONCAT('*/; DROP TABLE x; -- ', seq, '\\'\\\\\"\\n\\r', CHAR(0), REPEAT('é', seq MOD 9))),"
        " UNHEX(MD5(seq)), seq / 11 FROM seq_1_to_130000;"
        "CREATE TABLE contas (id INT PRIMARY KEY, saldo INT NOT NULL) ENGINE=InnoDB;"
        "INSERT INTO contas SELECT seq, " +
        std::to_string(SALDO) + " FROM seq_1_to_" + std::to_string(CONTAS) +
        ";"
        "ANALYZE TABLE dados, contas;");
  }

  // The database dumped into AArquivo, on two connections when ADuas and the
  // snapshot could be shared (returned).
  bool Dump(const std::string& AArquivo, bool ADuas) {
    TConexaoMySQL conexao(Parametros("faixas"));
    TEscritorDump::PrepararSessao(conexao);
    std::unique_ptr<TConexaoMySQL> segunda;
    std::string motivo;
    if (ADuas)
      segunda = IniciarInstantaneoCompartilhado(conexao, Parametros("faixas"), motivo);
    else
      conexao.Executar("START TRANSACTION WITH CONSISTENT SNAPSHOT");
    EXPECT_EQ(motivo, "");
    TEscritorLinhas escritor(AArquivo);
    TEscritorDump dump(conexao, escritor, [] {});
    dump.UsarSegundaConexao(segunda.get());
    dump.EscreverBanco();
    dump.EscreverViews();
    escritor.Fechar();
    conexao.Executar("COMMIT");
    return segunda != nullptr;
  }

  TPastaTemporaria FPasta;
};

TEST_F(LeituraFaixas, ArquivoIgualAoDeUmaConexao) {
  {
    TConexaoMySQL conexao(Parametros("faixas"));
    EXPECT_GE(ConsultasFaixas(conexao, "dados", {"id", "t", "b", "d"}).size(), 2u);
    EXPECT_TRUE(ConsultasFaixas(conexao, "dados", {"id"}).size() >= 2u);
  }
  const std::string uma = FPasta / "uma.sql", duas = FPasta / "duas.sql";
  EXPECT_FALSE(Dump(uma, false));
  EXPECT_TRUE(Dump(duas, true));
  const std::string a = Ler(uma), b = Ler(duas);
  EXPECT_GT(a.size(), 10u << 20);
  EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size();
}

// Writers move money between accounts at both ends of the key range while
// the dump runs; the restored total is the invariant of every moment.
TEST_F(LeituraFaixas, DumpSobTransacoesRestauraUmMomento) {
  std::atomic<bool> parar{false};
  std::atomic<int> transferencias{0};
  auto escritor = [&](unsigned ASemente) {
    TConexaoMySQL conexao(Parametros("faixas"));
    std::mt19937 sorteio(ASemente);
    std::uniform_int_distribution<int> conta(1, CONTAS);
    while (!parar) {
      int de = conta(sorteio) % (CONTAS / 10) + 1, para = CONTAS - conta(sorteio) % (CONTAS / 10);
      conexao.Executar("START TRANSACTION");
      conexao.Executar("UPDATE contas SET saldo = saldo - 7 WHERE id = " + std::to_string(de));
      conexao.Executar("UPDATE contas SET saldo = saldo + 7 WHERE id = " + std::to_string(para));
      conexao.Executar("COMMIT");
      ++transferencias;
    }
  };
  std::thread um(escritor, 1), dois(escritor, 2);
  while (transferencias < 50) std::this_thread::yield();
  const std::string arquivo = FPasta / "contas.sql";
  bool duas = false;
  try {
    duas = Dump(arquivo, true);
  } catch (...) {
    parar = true;
    um.join();
    dois.join();
    throw;
  }
  parar = true;
  um.join();
  dois.join();
  EXPECT_TRUE(duas);

  TServidorMariaDB::ExecutarSQL("DROP DATABASE IF EXISTS restaurado; CREATE DATABASE restaurado");
  auto restauracao =
      ExecutarComEntrada({"mariadb", "--no-defaults", "--socket=" + TServidorMariaDB::Socket(),
                          "-uroot", "restaurado"},
                         Ler(arquivo));
  ASSERT_EQ(restauracao.Codigo, 0) << restauracao.Erro;
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT COUNT(*) FROM restaurado.contas"),
            std::to_string(CONTAS));
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT SUM(saldo) FROM restaurado.contas"),
            std::to_string(static_cast<long long>(CONTAS) * SALDO));
  // The dump did overlap the transfers.
  EXPECT_NE(TServidorMariaDB::Valor("SELECT COUNT(*) FROM restaurado.contas WHERE saldo <> " +
                                    std::to_string(SALDO)),
            "0");
}

TEST_F(LeituraFaixas, SemReloadLeUmaSoConexao) {
  TServidorMariaDB::ExecutarSQL(
      "DROP USER IF EXISTS semreload@'%'; CREATE USER semreload@'%' IDENTIFIED BY 'semreload';"
      "GRANT SELECT, SHOW VIEW, TRIGGER, LOCK TABLES ON faixas.* TO semreload@'%'");
  const auto parametros = Parametros("faixas", "semreload", "semreload");
  TConexaoMySQL conexao(parametros);
  TEscritorDump::PrepararSessao(conexao);
  std::string motivo;
  EXPECT_EQ(IniciarInstantaneoCompartilhado(conexao, parametros, motivo), nullptr);
  EXPECT_NE(motivo.find("RELOAD"), std::string::npos) << motivo;
  auto transacao = conexao.Consultar("SELECT @@in_transaction");
  ASSERT_TRUE(transacao.Proxima());
  EXPECT_EQ(transacao.Texto("@@in_transaction"), "1");
}

}  // namespace
}  // namespace velmarith::testes
