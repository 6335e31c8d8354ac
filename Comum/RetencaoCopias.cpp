/*
 * Decides which restore points are pruned. CopiasARemover sorts the points newest first and lets
 * PelaRegra mark those that the keep count or the age buckets keep. It then adds the protected and
 * Fixo points and closes the kept set over Depende names. For an Incerto point it also keeps the
 * older points back to one that needs nothing. MomentoNoNome recovers a point's time from the
 * stamp in its name.
 */
#include "Comum/RetencaoCopias.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <unordered_map>

namespace velmarith {

namespace {

// The ISO week as year * 100 + week: weeks begin on Monday, and a week
// belongs to the year of its Thursday.
int64_t SemanaIso(const TDataHora& A) {
  const int64_t dias = DiasDesdeEpoca(A.Ano, A.Mes, A.Dia);
  // 1970-01-01 was a Thursday: Monday is 0.
  const int64_t diaSemana = ((dias + 3) % 7 + 7) % 7;
  const int64_t quinta = dias - diaSemana + 3;
  int64_t ano = A.Ano;
  if (quinta < DiasDesdeEpoca(ano, 1, 1)) --ano;
  if (quinta >= DiasDesdeEpoca(ano + 1, 1, 1)) ++ano;
  // Example: 2021-01-01, a Friday, has its Thursday on 2020-12-31, so it falls in 2020 and gives
  // 202053.
  return ano * 100 + (quinta - DiasDesdeEpoca(ano, 1, 1)) / 7 + 1;
}

// The stamp fields then Nome, so points of the same second are still ordered and distinct names
// never compare equal.
auto Chave(const TPontoRestauracao& A) {
  const TDataHora& m = A.Momento;
  return std::tie(m.Ano, m.Mes, m.Dia, m.Hora, m.Minuto, m.Segundo, A.Nome);
}

// The points the rule keeps, APontos in AOrdem (newest first).
std::vector<bool> PelaRegra(const std::vector<TPontoRestauracao>& APontos,
                            const std::vector<size_t>& AOrdem, int AManter,
                            const TRetencaoIdade& ARetencao, const std::string& AProtegido) {
  std::vector<bool> manter(APontos.size(), false);
  if (!ARetencao.Ativa()) {
    // The protected point is counted first, so with AManter 3 it and the two newest others stay
    // even when it is not among the newest.
    int restantes = AManter;
    for (size_t i : AOrdem)
      if (APontos[i].Nome == AProtegido) {
        manter[i] = true;
        --restantes;
      }
    for (size_t i : AOrdem) {
      if (restantes <= 0) break;
      if (manter[i]) continue;
      manter[i] = true;
      --restantes;
    }
    return manter;
  }
  // The newest point of each period, period after period going back, until
  // each kind has kept its count.
  struct TBalde {
    int Resta;
    int64_t (*Periodo)(const TDataHora&);
    int64_t Ultimo = -1;
  };
  std::array<TBalde, 4> baldes{{
      {ARetencao.Diarias,
       [](const TDataHora& A) { return int64_t{A.Ano} * 10000 + A.Mes * 100 + A.Dia; }},
      {ARetencao.Semanais, SemanaIso},
      {ARetencao.Mensais, [](const TDataHora& A) { return int64_t{A.Ano} * 100 + A.Mes; }},
      {ARetencao.Anuais, [](const TDataHora& A) { return int64_t{A.Ano}; }},
  }};
  for (size_t i : AOrdem)
    for (TBalde& balde : baldes) {
      if (balde.Resta <= 0) continue;
      const int64_t periodo = balde.Periodo(APontos[i].Momento);
      // Walking newest first, the first point seen in a period is its newest; later ones from the
      // same period are passed over.
      if (periodo == balde.Ultimo) continue;
      balde.Ultimo = periodo;
      --balde.Resta;
      manter[i] = true;
    }
  return manter;
}

}  // namespace

std::vector<std::string> CopiasARemover(const std::vector<TPontoRestauracao>& APontos, int AManter,
                                        const TRetencaoIdade& ARetencao,
                                        const std::string& AProtegido) {
  // With neither rule active and no positive count, nothing is pruned.
  if (!ARetencao.Ativa() && AManter <= 0) return {};
  std::vector<size_t> ordem(APontos.size());
  for (size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
  std::sort(ordem.begin(), ordem.end(),
            [&](size_t a, size_t b) { return Chave(APontos[b]) < Chave(APontos[a]); });
  std::vector<size_t> posicao(APontos.size());
  // posicao maps a point's index to its place in ordem, where older points come after.
  for (size_t p = 0; p < ordem.size(); ++p) posicao[ordem[p]] = p;
  std::unordered_map<std::string, size_t> porNome;
  // emplace keeps the first index when a name is repeated.
  for (size_t i = 0; i < APontos.size(); ++i) porNome.emplace(APontos[i].Nome, i);

  std::vector<bool> manter = PelaRegra(APontos, ordem, AManter, ARetencao, AProtegido);
  std::vector<size_t> pendentes;
  for (size_t i = 0; i < APontos.size(); ++i) {
    // Fixo and protected points are kept and queued whatever the rule said, so their needs are
    // followed too.
    if (APontos[i].Fixo || APontos[i].Nome == AProtegido) manter[i] = true;
    if (manter[i]) pendentes.push_back(i);
  }
  auto Guardar = [&](size_t AIndice) {
    if (manter[AIndice]) return;
    manter[AIndice] = true;
    pendentes.push_back(AIndice);
  };
  // Every kept point keeps what it needs, and what that needs in turn.
  while (!pendentes.empty()) {
    const TPontoRestauracao& ponto = APontos[pendentes.back()];
    const size_t p = posicao[pendentes.back()];
    pendentes.pop_back();
    for (const auto& nome : ponto.Depende) {
      const auto achado = porNome.find(nome);
      // A name not among the points is skipped; the point stays or goes by the rule alone.
      if (achado != porNome.end()) Guardar(achado->second);
    }
    // An Incerto point keeps each older point in turn, stopping after the first one that is
    // neither Incerto nor dependent; points past that one are left to the rule.
    if (!ponto.Incerto) continue;
    for (size_t q = p + 1; q < ordem.size(); ++q) {
      const TPontoRestauracao& anterior = APontos[ordem[q]];
      Guardar(ordem[q]);
      if (!anterior.Incerto && anterior.Depende.empty()) break;
    }
  }
  std::vector<std::string> remover;
  // Walking ordem backwards gives the names oldest first.
  for (auto i = ordem.rbegin(); i != ordem.rend(); ++i)
    if (!manter[*i]) remover.push_back(APontos[*i].Nome);
  return remover;
}

std::optional<TDataHora> MomentoNoNome(const std::string& ANome) {
  // Windows are tried from the name's end, so the last stamp wins; fim >= 16 leaves room for the
  // "_" before the 15-character stamp. For "tarefa_20240131_235959", p is 7, with "_" at 6 and 15.
  for (size_t fim = ANome.size(); fim >= 16; --fim) {
    const size_t p = fim - 15;
    if (ANome[p - 1] != '_' || ANome[p + 8] != '_') continue;
    int v[6] = {};
    const int larguras[6] = {4, 2, 2, 2, 2, 2};
    size_t i = p;
    bool digitos = true;
    for (int k = 0; k < 6 && digitos; ++k) {
      if (k == 3) ++i;  // the "_" between date and time
      for (int n = 0; n < larguras[k]; ++n, ++i) {
        if (ANome[i] < '0' || ANome[i] > '9') digitos = false;
        v[k] = v[k] * 10 + (ANome[i] - '0');
      }
    }
    if (!digitos || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[3] > 23 || v[4] > 59 || v[5] > 59)
      continue;
    // The days in the month are the distance to the next month's first day, and December rolls to
    // January of the next year; for 2024-02 this gives 29.
    const int64_t diasNoMes =
        DiasDesdeEpoca(v[0] + v[1] / 12, v[1] % 12 + 1, 1) - DiasDesdeEpoca(v[0], v[1], 1);
    if (v[2] > diasNoMes) continue;
    return CriarDataHora(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  return std::nullopt;
}

}  // namespace velmarith
