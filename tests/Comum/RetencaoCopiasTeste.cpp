// Which copies a task's pruning deletes: the keep count or retention by age
// (the newest copy of each of the last days, ISO weeks, months and years
// that have copies), then every copy a kept point needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Comum/RetencaoCopias.h"

namespace velmarith {
namespace {

TPontoRestauracao Ponto(const std::string& ANome, int AAno, int AMes, int ADia, int AHora = 10,
                        std::vector<std::string> ADepende = {}) {
  return {ANome, CriarDataHora(AAno, AMes, ADia, AHora), std::move(ADepende)};
}

using TNomes = std::vector<std::string>;

TEST(RetencaoCopias, RegraDeIdadeComoOForgetDoRestic) {
  struct Caso {
    const char* Rotulo;
    TRetencaoIdade Retencao;
    std::vector<TPontoRestauracao> Pontos;
    TNomes Remover;
  };
  const Caso casos[] = {
      // A day missed and a day with two runs: the last run of each of the
      // last three days that have copies.
      {"dias com duas execuções e um dia sem cópia",
       {3, 0, 0, 0},
       {Ponto("a", 2026, 12, 1), Ponto("b", 2026, 12, 2, 9), Ponto("c", 2026, 12, 2, 21),
        Ponto("d", 2026, 12, 4), Ponto("e", 2026, 12, 5)},
       {"a", "b"}},
      // Days without copies do not use up the count.
      {"só contam os dias que têm cópias",
       {2, 0, 0, 0},
       {Ponto("a", 2026, 1, 1), Ponto("b", 2026, 1, 20), Ponto("c", 2026, 3, 1)},
       {"a"}},
      // ISO weeks: 2026 has a week 53 (28/12 to 03/01/2027), Monday first.
      // A week by calendar year would split it; a week from Sunday would
      // join 03/01 and 04/01.
      {"semana ISO na virada do ano",
       {0, 3, 0, 0},
       {Ponto("dom27", 2026, 12, 27), Ponto("seg28", 2026, 12, 28), Ponto("dom03", 2027, 1, 3),
        Ponto("seg04", 2027, 1, 4)},
       {"seg28"}},
      // Each kind counts by itself; a copy kept by one kind also counts in
      // the others.
      {"meses e anos juntos",
       {0, 0, 2, 2},
       {Ponto("jun", 2025, 6, 10), Ponto("dez", 2025, 12, 31, 23), Ponto("jan", 2026, 1, 1, 1),
        Ponto("fev", 2026, 2, 15)},
       {"jun"}},
      {"dia e mês juntos",
       {1, 0, 3, 0},
       {Ponto("a", 2026, 3, 1), Ponto("b", 2026, 3, 30), Ponto("c", 2026, 4, 2, 8),
        Ponto("d", 2026, 4, 2, 20), Ponto("e", 2026, 2, 28)},
       {"a", "c"}},
      // Given out of order: the moments decide, and the answer is oldest first.
      {"fora de ordem",
       {1, 0, 0, 0},
       {Ponto("z", 2026, 5, 3), Ponto("m", 2026, 5, 1), Ponto("a", 2026, 5, 2)},
       {"m", "a"}},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(CopiasARemover(c.Pontos, 99, c.Retencao), c.Remover) << c.Rotulo;
}

TEST(RetencaoCopias, ManterContaPontosEOProtegidoEntreEles) {
  const std::vector<TPontoRestauracao> pontos = {Ponto("d1", 2026, 1, 1), Ponto("d2", 2026, 1, 2),
                                                 Ponto("d3", 2026, 1, 3), Ponto("d4", 2026, 1, 4)};
  EXPECT_EQ(CopiasARemover(pontos, 2, {}), (TNomes{"d1", "d2"}));
  EXPECT_EQ(CopiasARemover(pontos, 0, {}), TNomes{});
  EXPECT_EQ(CopiasARemover(pontos, -1, {}), TNomes{});
  EXPECT_EQ(CopiasARemover(pontos, 9, {}), TNomes{});
  // The clock went back: the copy just made is not the newest, stays, and
  // takes one of the places.
  EXPECT_EQ(CopiasARemover(pontos, 2, {}, "d2"), (TNomes{"d1", "d3"}));
  EXPECT_EQ(CopiasARemover(pontos, 1, {}, "d1"), (TNomes{"d2", "d3", "d4"}));
  // Retention by age never deletes it either.
  EXPECT_EQ(CopiasARemover(pontos, 0, {1, 0, 0, 0}, "d1"), (TNomes{"d2", "d3"}));
}

TEST(RetencaoCopias, UmPontoMantidoLevaTudoDeQueDepende) {
  // Two chains: F1 <- I2 <- I3 (I3 also names F1), F4 <- I5. X names Y,
  // which names Z: Z stays through Y.
  const std::vector<TPontoRestauracao> cadeias = {
      Ponto("F1", 2026, 1, 1), Ponto("I2", 2026, 1, 2, 10, {"F1"}),
      Ponto("I3", 2026, 1, 3, 10, {"F1", "I2"}), Ponto("F4", 2026, 1, 4),
      Ponto("I5", 2026, 1, 5, 10, {"F4"})};
  EXPECT_EQ(CopiasARemover(cadeias, 2, {}), (TNomes{"F1", "I2", "I3"}));
  EXPECT_EQ(CopiasARemover(cadeias, 3, {}), TNomes{});
  EXPECT_EQ(CopiasARemover(cadeias, 1, {}, "I2"), (TNomes{"I3", "F4", "I5"}));
  const std::vector<TPontoRestauracao> transitivo = {
      Ponto("Z", 2026, 1, 1), Ponto("Y", 2026, 1, 2, 10, {"Z"}), Ponto("W", 2026, 1, 3),
      Ponto("X", 2026, 1, 4, 10, {"Y", "X"})};
  EXPECT_EQ(CopiasARemover(transitivo, 1, {}), TNomes{"W"});

  // A chain already broken (its full is gone): the rule judges its points,
  // and one kept keeps what of it is there.
  const std::vector<TPontoRestauracao> quebrada = {Ponto("I2", 2026, 1, 2, 10, {"F1"}),
                                                   Ponto("I3", 2026, 1, 3, 10, {"F1", "I2"}),
                                                   Ponto("F4", 2026, 1, 4)};
  EXPECT_EQ(CopiasARemover(quebrada, 1, {}), (TNomes{"I2", "I3"}));
  EXPECT_EQ(CopiasARemover(quebrada, 2, {}), TNomes{});
}

TEST(RetencaoCopias, NecessidadesDesconhecidasNaoApagamNaDuvida) {
  // D's manifest could not be read (Fixo and Incerto): it stays, and so
  // does every older copy back to the newest one known to need nothing
  // (F3); F1 and I2 go. R is an off-site copy whose local twin is gone
  // (Incerto only): the rule deletes it, and with it nothing is held.
  std::vector<TPontoRestauracao> pontos = {
      Ponto("F1", 2026, 1, 1), Ponto("I2", 2026, 1, 2, 10, {"F1"}),
      Ponto("F3", 2026, 1, 3), Ponto("I4", 2026, 1, 4, 10, {"F3"}),
      Ponto("D", 2026, 1, 5),  Ponto("F6", 2026, 1, 6),
      Ponto("F7", 2026, 1, 7)};
  pontos[4].Incerto = pontos[4].Fixo = true;
  EXPECT_EQ(CopiasARemover(pontos, 1, {}), (TNomes{"F1", "I2", "F6"}));

  pontos[4].Fixo = false;
  EXPECT_EQ(CopiasARemover(pontos, 1, {}), (TNomes{"F1", "I2", "F3", "I4", "D", "F6"}));
  // Kept by the rule, the uncertain copy holds the older ones.
  EXPECT_EQ(CopiasARemover(pontos, 3, {}), (TNomes{"F1", "I2"}));
  // No copy before it is known to need nothing: all of them stay.
  pontos[2].Incerto = true;
  EXPECT_EQ(CopiasARemover(pontos, 3, {}), TNomes{});
}

TEST(RetencaoCopias, MomentoTiradoDoNome) {
  struct Caso {
    const char* Nome;
    const char* Marca;  // empty: none
  };
  const Caso casos[] = {
      {"Docs_20261216_183005.zip", "20261216_183005"},
      {"Docs_20261216_183005", "20261216_183005"},
      {"base_loja_20240229_000000.sql.zip", "20240229_000000"},
      // A database or task name with a stamp of its own: the last one.
      {"base_20200101_000000_20261216_010203.zip", "20261216_010203"},
      {"Docs.zip", ""},
      {"Docs_20261216_1830.zip", ""},
      {"Docs_20261316_183005.zip", ""},  // month 13
      {"Docs_20250229_183005.zip", ""},  // not a leap year
      {"Docs_20260431_183005.zip", ""},
      {"Docs_20261216_243005.zip", ""},
      {"Docs_2026121a_183005.zip", ""},
      {"Docs-20261216_183005.zip", ""},  // no "_" before it
      {"_20261216_183005", "20261216_183005"},
      {"20261216_183005", ""},
  };
  for (const Caso& c : casos) {
    const auto momento = MomentoNoNome(c.Nome);
    EXPECT_EQ(momento ? FormatarMarcaTempo(*momento) : "", c.Marca) << c.Nome;
  }
}

// A year of daily runs under a fake clock: some days missed, some with a
// second run; a full every 7 runs and increments between, each naming the
// full and some of the copies the run before named. After each run the task prunes
// with the copy just made protected.
struct TAnoSimulado {
  std::map<std::string, TPontoRestauracao> Presentes;
  std::vector<TDataHora> Execucoes;

  TAnoSimulado() {
    int dia = 0;
    for (TDataHora d = CriarDataHora(2026, 1, 1); d.Ano < 2027 || d.Mes < 3; ++dia) {
      if (dia % 11 != 5) Execucoes.push_back(CriarDataHora(d.Ano, d.Mes, d.Dia, 9, 30));
      if (dia % 13 == 0) Execucoes.push_back(CriarDataHora(d.Ano, d.Mes, d.Dia, 21, 0));
      d = Amanha(d);
    }
  }
  static TDataHora Amanha(TDataHora A) {
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bissexto = A.Ano % 4 == 0 && (A.Ano % 100 != 0 || A.Ano % 400 == 0);
    const int fim = dias[A.Mes - 1] + (A.Mes == 2 && bissexto);
    if (++A.Dia > fim) A.Dia = 1, A.Mes = A.Mes == 12 ? (++A.Ano, 1) : A.Mes + 1;
    return CriarDataHora(A.Ano, A.Mes, A.Dia);
  }

  // Runs the year; AVerificar sees the copies after each pruning.
  template <typename F>
  void Rodar(int AManter, const TRetencaoIdade& ARetencao, F AVerificar) {
    // What the previous run's copy holds or names: an increment can only
    // name copies among those (the full always).
    std::vector<std::string> cadeia;
    for (size_t n = 0; n < Execucoes.size(); ++n) {
      const std::string nome = "T_" + FormatarMarcaTempo(Execucoes[n]) + ".zip";
      TPontoRestauracao novo{nome, Execucoes[n], {}};
      if (n % 7 != 0)
        for (size_t j = 0; j < cadeia.size(); ++j)
          if (j == 0 || (n + j) % 3 != 0) novo.Depende.push_back(cadeia[j]);
      cadeia = novo.Depende;
      cadeia.push_back(nome);
      Presentes[nome] = novo;
      std::vector<TPontoRestauracao> pontos;
      for (const auto& [_, p] : Presentes) pontos.push_back(p);
      for (const auto& removida : CopiasARemover(pontos, AManter, ARetencao, nome)) {
        ASSERT_NE(removida, nome) << "a cópia recém-feita foi apagada";
        ASSERT_EQ(Presentes.erase(removida), 1u) << removida;
      }
      AVerificar(Execucoes[n], nome);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  // Each kept point still has every copy it names.
  void CadeiasInteiras(const std::string& ANovo) const {
    ASSERT_TRUE(Presentes.count(ANovo)) << ANovo;
    for (const auto& [nome, p] : Presentes)
      for (const auto& d : p.Depende) ASSERT_TRUE(Presentes.count(d)) << nome << " perdeu " << d;
  }

  // Nothing stays but what the rule keeps and what those need, in turn.
  void NadaAMais(const std::set<std::string>& APelaRegra) const {
    std::set<std::string> necessarias;
    std::vector<std::string> pendentes(APelaRegra.begin(), APelaRegra.end());
    while (!pendentes.empty()) {
      const std::string nome = pendentes.back();
      pendentes.pop_back();
      if (!necessarias.insert(nome).second) continue;
      for (const auto& d : Presentes.at(nome).Depende) pendentes.push_back(d);
    }
    std::set<std::string> presentes;
    for (const auto& [nome, _] : Presentes) presentes.insert(nome);
    EXPECT_EQ(presentes, necessarias);
  }
};

// The newest run of each of the last N periods up to AAte, from the list of
// runs (not from what pruning left).
std::set<std::string> UltimasDosPeriodos(const std::vector<TDataHora>& AExecucoes,
                                         const TDataHora& AAte, int AQuantos,
                                         std::string (*APeriodo)(const TDataHora&)) {
  std::map<std::string, std::string> ultima;  // period -> newest run's name
  for (const auto& e : AExecucoes) {
    const std::string nome = "T_" + FormatarMarcaTempo(e) + ".zip";
    if (nome > "T_" + FormatarMarcaTempo(AAte) + ".zip") break;
    ultima[APeriodo(e)] = nome;
  }
  std::set<std::string> r;
  for (auto i = ultima.rbegin(); i != ultima.rend() && AQuantos-- > 0; ++i) r.insert(i->second);
  return r;
}

std::string SemanaIsoTeste(const TDataHora& A) {
  // Back to the Monday, forward to the Thursday: its year and the number
  // of Thursdays of that year so far.
  TDataHora quinta = CriarDataHora(A.Ano, A.Mes, A.Dia);
  const int recuo = (quinta.DiaSemana + 6) % 7;
  std::tm t{};
  t.tm_year = quinta.Ano - 1900, t.tm_mon = quinta.Mes - 1, t.tm_mday = quinta.Dia - recuo + 3;
  t.tm_hour = 12;
  timegm(&t);
  const int semana = t.tm_yday / 7 + 1;
  return std::to_string(t.tm_year + 1900) + (semana < 10 ? "-0" : "-") + std::to_string(semana);
}

TEST(RetencaoCopias, UmAnoPorIdadeGuardaOsPeriodosECadeiasInteiras) {
  TAnoSimulado ano;
  const TRetencaoIdade regra{7, 4, 12, 2};
  ano.Rodar(0, regra, [&](const TDataHora& AAgora, const std::string& ANovo) {
    ano.CadeiasInteiras(ANovo);
    std::set<std::string> pelaRegra;
    auto juntar = [&](int AQuantos, std::string (*APeriodo)(const TDataHora&)) {
      for (const auto& n : UltimasDosPeriodos(ano.Execucoes, AAgora, AQuantos, APeriodo))
        pelaRegra.insert(n);
    };
    juntar(7, [](const TDataHora& A) { return FormatarMarcaTempo(A).substr(0, 8); });
    juntar(4, SemanaIsoTeste);
    juntar(12, [](const TDataHora& A) { return FormatarMarcaTempo(A).substr(0, 6); });
    juntar(2, [](const TDataHora& A) { return FormatarMarcaTempo(A).substr(0, 4); });
    ano.NadaAMais(pelaRegra);
  });
  // At the end (the last run on 27/02/2027, the 28th missed): the evening
  // run of 31/12 (the year 2026 and its December), 31/03/2026 (the twelfth
  // month back), the evening run of Sunday 21/02 (its week); nothing of
  // mid-February 2026.
  for (const char* esperado : {"T_20261231_210000.zip", "T_20260331_093000.zip",
                               "T_20270221_210000.zip", "T_20270227_093000.zip"})
    EXPECT_TRUE(ano.Presentes.count(esperado)) << esperado;
  EXPECT_FALSE(ano.Presentes.count("T_20260215_093000.zip"));
}

TEST(RetencaoCopias, UmAnoPorContagemGuardaOsUltimosPontosECadeiasInteiras) {
  for (int manter : {1, 3, 10}) {
    TAnoSimulado ano;
    ano.Rodar(manter, {}, [&](const TDataHora& AAgora, const std::string& ANovo) {
      ano.CadeiasInteiras(ANovo);
      std::set<std::string> ultimas;
      for (const auto& e : ano.Execucoes) {
        if (FormatarMarcaTempo(e) > FormatarMarcaTempo(AAgora)) break;
        ultimas.insert("T_" + FormatarMarcaTempo(e) + ".zip");
        if (ultimas.size() > static_cast<size_t>(manter)) ultimas.erase(ultimas.begin());
      }
      ano.NadaAMais(ultimas);
    });
  }
}

}  // namespace
}  // namespace velmarith
