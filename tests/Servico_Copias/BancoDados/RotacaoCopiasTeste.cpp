// The database task's pruning over real files in its destination: the
// keep count as it always was, and retention by age by the stamps in the
// names; the fixed-name copy, other databases' and other tasks' copies and
// the copy just made are never lost to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Apoio/PastaTemporaria.h"
#include "BancoDados/RotacaoCopias.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using TNomes = std::vector<std::string>;

TNomes Listar(const std::string& APasta) {
  TNomes nomes;
  for (const auto& e : fs::directory_iterator(APasta)) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

TEST(RotacaoCopiasBanco, ManterERetencaoPelaMarcaNoNome) {
  // ERP's copies of the database loja: the fixed-name one, a copy on each
  // of several days (two on 10/03, the later one just made by the clock
  // gone back), and names that are not ERP's copies of loja.
  const TNomes daTarefa = {"ERP.zip",
                           "ERP_loja_20251231_230000.zip",
                           "ERP_loja_20260201_080000.zip",
                           "ERP_loja_20260309_080000.zip",
                           "ERP_loja_20260310_080000.zip",
                           "ERP_loja_20260310_200000.zip",
                           "ERP_loja_20260311_080000.zip"};
  const TNomes alheios = {"ERP_loja2_20200101_000000.zip", "ERP_loja_20200101_000000.sql",
                          "ERPX_loja_20200101_000000.zip", "ERP_loja_20261301_000000.zip"};
  struct Caso {
    const char* Rotulo;
    int Manter;
    TRetencaoIdade Retencao;
    const char* Novo;
    TNomes Ficam;
  };
  const Caso casos[] = {
      {"manter 3: a de nome fixo vai primeiro, como sempre",
       3,
       {},
       "ERP_loja_20260311_080000.zip",
       {"ERP_loja_20260310_080000.zip", "ERP_loja_20260310_200000.zip",
        "ERP_loja_20260311_080000.zip"}},
      {"manter 2 com a nova mais antiga que outras",
       2,
       {},
       "ERP_loja_20260309_080000.zip",
       {"ERP_loja_20260309_080000.zip", "ERP_loja_20260311_080000.zip"}},
      {"diárias 2 e anuais 2: a de nome fixo fica",
       5,
       {2, 0, 0, 2},
       "ERP_loja_20260311_080000.zip",
       {"ERP.zip", "ERP_loja_20251231_230000.zip", "ERP_loja_20260310_200000.zip",
        "ERP_loja_20260311_080000.zip"}},
      {"mensais 2: a nova fica mesmo fora da regra",
       0,
       {0, 0, 2, 0},
       "ERP_loja_20260201_080000.zip",
       {"ERP.zip", "ERP_loja_20260201_080000.zip", "ERP_loja_20260311_080000.zip"}},
      {"manter 0 sem retenção: nada sai", 0, {}, "ERP_loja_20260311_080000.zip", daTarefa},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Rotulo);
    testes::TPastaTemporaria p;
    for (const auto& nome : daTarefa) testes::GravarBytes(p / nome, nome);
    for (const auto& nome : alheios) testes::GravarBytes(p / nome, nome);
    RodarCopias(p.Caminho(), "ERP", "loja", ".zip", c.Novo, c.Manter, c.Retencao);
    TNomes esperado = c.Ficam;
    esperado.insert(esperado.end(), alheios.begin(), alheios.end());
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(Listar(p.Caminho()), esperado);
  }
}

}  // namespace
}  // namespace velmarith
