// A backup is only worth what it restores: the file goes back through the
// mariadb client into an empty database and must give back every row,
// view, routine and trigger.

#include <gtest/gtest.h>

#include "Apoio/ServidorMariaDB.h"
#include "ApoioBackup.h"

namespace velmarith::testes {
namespace {

class Restauracao : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsarTemporarioProprio();
    TServidorMariaDB::Iniciar();
  }
};

TEST_F(Restauracao, DevolveTudoComoEra) {
  const std::string banco = "restaurar";
  CriarBancoFixture(banco);
  auto somas = Somas(banco);
  auto objetos = TServidorMariaDB::Consultar(
      "SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES"
      " WHERE ROUTINE_SCHEMA = '" +
      banco + "' ORDER BY 1, 2");
  auto gatilhos = TServidorMariaDB::Consultar(
      "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS"
      " WHERE TRIGGER_SCHEMA = '" +
      banco + "'");
  const std::string consultaView = "SELECT id, dobro FROM `" + banco + "`.v_a ORDER BY id";
  auto view = TServidorMariaDB::Consultar(consultaView);
  auto ocultas = TServidorMariaDB::Consultar("SELECT id, segredo, dobro FROM `" + banco +
                                             "`.ocultas ORDER BY id");

  TPastaTemporaria destino;
  TExecucao e;
  e.Banco = banco;
  e.Destino = destino / "copias";
  e.Historico = destino / "history.ini";
  ASSERT_EQ(Executar(e), "");
  auto copias = Entradas(e.Destino);
  ASSERT_EQ(copias.size(), 1u);

  TServidorMariaDB::ExecutarSQL("DROP DATABASE `" + banco + "`");
  ASSERT_EQ(Restaurar(e.Destino + "/" + copias[0]), "");

  EXPECT_EQ(Somas(banco), somas);
  EXPECT_EQ(Somas(banco).size(), 6u);
  EXPECT_EQ(TServidorMariaDB::Consultar(
                "SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES"
                " WHERE ROUTINE_SCHEMA = '" +
                banco + "' ORDER BY 1, 2"),
            objetos);
  EXPECT_EQ(TServidorMariaDB::Consultar(
                "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS"
                " WHERE TRIGGER_SCHEMA = '" +
                banco + "'"),
            gatilhos);
  // A view over a view whose name sorts after it, which calls a function.
  EXPECT_EQ(TServidorMariaDB::Consultar(consultaView), view);
  EXPECT_EQ(TServidorMariaDB::Consultar("SELECT id, segredo, dobro FROM `" + banco +
                                        "`.ocultas ORDER BY id"),
            ocultas);
  // The trigger came after the rows: restoring did not run it on them.
  EXPECT_EQ(TServidorMariaDB::Valor("SELECT texto FROM `" + banco + "`.grande WHERE id = 1"),
            "linha numero 1 com algum texto a mais");
}

}  // namespace
}  // namespace velmarith::testes
