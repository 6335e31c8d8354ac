// The file task's pruning over real copies in a destination folder: archives
// made by the archive writer (plain and encrypted) and folders, each with
// its manifest, pruned by the keep count and by retention by age without
// ever breaking a chain a kept point needs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Apoio/CadeiaCopias.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Arquivos/BackupArquivos.h"
#include "Arquivos/PodaCopias.h"
#include "Comum/ManifestoCopia.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::GravarCopia;
using testes::TextoManifesto;
using TNomes = std::vector<std::string>;

struct TModo {
  const char* Rotulo;
  bool Compactar;
  TSenhaZip Senha;
};

void PrintTo(const TModo& AModo, std::ostream* ASaida) { *ASaida << AModo.Rotulo; }

const TModo MODOS[] = {{"arquivos ZIP", true, {}},
                       {"arquivos ZIP com AES", true, {"s3nha", TCriptografiaZip::Aes256}},
                       {"arquivos ZIP com senha tradicional", true, {"s3nha"}},
                       {"pastas", false, {}}};

// LOJA's copies, one a day in March 2026: 01 from an older version (no
// manifest); 02 full, 03 and 04 increments on it (04 names 02 and 03); 05
// full, 06 increment on it. Beside them, copies of other tasks and a file
// that only looks like a copy.
class PodaCopias : public ::testing::TestWithParam<TModo> {
 protected:
  testes::TPastaTemporaria P;
  std::string D = P / "destino/";
  std::vector<std::string> Avisos;

  std::string Nome(int ADia) const { return "LOJA_202603" + Dois(ADia) + "_100000"; }
  std::string Arquivo(int ADia) const { return Nome(ADia) + Extensao(); }
  std::string Extensao() const { return GetParam().Compactar ? ".zip" : ""; }
  static std::string Dois(int A) { return (A < 10 ? "0" : "") + std::to_string(A); }

  void Gravar(int ADia, const std::optional<std::string>& AManifesto) {
    GravarCopia(D, Nome(ADia), GetParam().Compactar, GetParam().Senha, AManifesto);
  }
  void SetUp() override {
    Gravar(1, std::nullopt);
    Gravar(2, TextoManifesto(Arquivo(2), "", {{"a.txt", "."}, {"b.txt", "."}}));
    Gravar(3, TextoManifesto(Arquivo(2), Arquivo(2), {{"a.txt", Arquivo(2)}, {"b.txt", "."}}));
    Gravar(4, TextoManifesto(Arquivo(2), Arquivo(3),
                             {{"a.txt", Arquivo(2)}, {"b.txt", Arquivo(3)}, {"c.txt", "."}}));
    Gravar(5, TextoManifesto(Arquivo(5), "", {{"a.txt", "."}}));
    Gravar(6, TextoManifesto(Arquivo(5), Arquivo(5), {{"a.txt", Arquivo(5)}, {"d.txt", "."}}));
    GravarCopia(D, "LOJA_X_20260301_100000", GetParam().Compactar, {}, std::nullopt);
    GravarCopia(D, "OUTRA_20260301_100000", GetParam().Compactar, {}, std::nullopt);
    GravarCopia(D, "LOJA_20260230_100000", GetParam().Compactar, {}, std::nullopt);
  }

  std::vector<TPontoRestauracao> Podar(const TRegraRetencao& ARegra, int AProtegido = 6,
                                       const TSenhaZip* ASenha = nullptr) {
    return PodarCopias(D, "LOJA", GetParam().Compactar, ASenha ? *ASenha : GetParam().Senha, ARegra,
                       D + Arquivo(AProtegido) + (GetParam().Compactar ? "" : "/"),
                       [this](const std::string& ATexto, uint16_t) { Avisos.push_back(ATexto); });
  }
  // LOJA's copies left, by day; the others are always there.
  std::vector<int> Restantes() const {
    std::vector<int> dias;
    for (int dia = 1; dia <= 6; ++dia)
      if (fs::exists(D + Arquivo(dia))) dias.push_back(dia);
    for (const char* alheia :
         {"LOJA_X_20260301_100000", "OUTRA_20260301_100000", "LOJA_20260230_100000"})
      EXPECT_TRUE(fs::exists(D + alheia + Extensao())) << alheia;
    return dias;
  }
};

TEST_P(PodaCopias, ManterERetencaoNuncaQuebramACadeia) {
  struct Caso {
    const char* Rotulo;
    TRegraRetencao Regra;
    std::vector<int> Ficam;
  };
  const Caso casos[] = {
      {"manter 2: a última cadeia inteira", 2, {5, 6}},
      {"manter 3: o incremento 04 leva 02 e 03", 3, {2, 3, 4, 5, 6}},
      {"manter 6: a cópia sem manifesto também fica", 6, {1, 2, 3, 4, 5, 6}},
      {"diárias 2", {0, {2, 0, 0, 0}}, {5, 6}},
      {"diárias 3: 04 leva a sua cadeia", {9, {3, 0, 0, 0}}, {2, 3, 4, 5, 6}},
      {"mensal 1: só março, a última", {0, {0, 0, 1, 0}}, {5, 6}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(GetParam().Rotulo) + ": " + c.Rotulo);
    const testes::TPastaTemporaria copia;
    fs::copy(D, copia.Caminho(), fs::copy_options::recursive);
    const auto pontos = Podar(c.Regra);
    EXPECT_EQ(Restantes(), c.Ficam);
    EXPECT_TRUE(Avisos.empty());
    // The points as read before pruning, with what each needs.
    ASSERT_EQ(pontos.size(), 6u);
    const auto quarto = std::find_if(pontos.begin(), pontos.end(),
                                     [&](const auto& p) { return p.Nome == Arquivo(4); });
    ASSERT_NE(quarto, pontos.end());
    EXPECT_EQ(quarto->Depende, (TNomes{Arquivo(2), Arquivo(3)}));
    fs::remove_all(D);
    fs::copy(copia.Caminho(), D, fs::copy_options::recursive);
  }
}

TEST_P(PodaCopias, SemRegraNadaELido) {
  // Keep 0 and no retention: nothing is read, nothing deleted.
  EXPECT_TRUE(Podar(0).empty());
  EXPECT_EQ(Restantes(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_P(PodaCopias, ManifestoIlegivelMantemACopiaEOQueElaPodeUsar) {
  // The exact forged entry: an item whose copy climbs out of the folder.
  Gravar(4,
         "velmarith-manifesto 1\ntipo\tIncremental\nmomento\t20260304_100000\ntarefa\tLOJA\n"
         "completa\t" +
             Arquivo(2) + "\nanterior\t" + Arquivo(3) +
             "\n\nf\t5\t0\t0\t0\t0\t644\t../../etc\tpasswd\n");
  Podar(1);
  // 04 stays, and every copy back to the newest full before it (02); 01
  // goes, and 05 stays only because 06 needs it.
  EXPECT_EQ(Restantes(), (std::vector<int>{2, 3, 4, 5, 6}));
  ASSERT_EQ(Avisos.size(), 1u);
  EXPECT_NE(Avisos[0].find(Arquivo(4)), std::string::npos) << Avisos[0];
  EXPECT_NE(Avisos[0].find("mantidas"), std::string::npos) << Avisos[0];
}

// A folder copy whose manifest is a link to /dev/zero, a link to another
// copy's manifest, or a pipe: the pruning ends, and treats it as unreadable.
TEST_P(PodaCopias, ManifestoDePastaQueNaoEArquivoComum) {
  if (GetParam().Compactar) GTEST_SKIP() << "só pastas";
  const std::string manifesto = D + Arquivo(4) + "/" + NOME_MANIFESTO;
  const std::function<void()> trocas[] = {
      [&] { fs::create_symlink("/dev/zero", manifesto); },
      [&] { fs::create_symlink(D + Arquivo(5) + "/" + NOME_MANIFESTO, manifesto); },
      [&] { ASSERT_EQ(::mkfifo(manifesto.c_str(), 0600), 0); }};
  for (const auto& trocar : trocas) {
    const testes::TPastaTemporaria copia;
    fs::copy(D, copia.Caminho(), fs::copy_options::recursive);
    fs::remove(manifesto);
    trocar();
    Avisos.clear();
    Podar(1);
    EXPECT_EQ(Restantes(), (std::vector<int>{2, 3, 4, 5, 6}));
    ASSERT_EQ(Avisos.size(), 1u);
    EXPECT_NE(Avisos[0].find(Arquivo(4)), std::string::npos) << Avisos[0];
    fs::remove_all(D);
    fs::copy(copia.Caminho(), D, fs::copy_options::recursive);
  }
}

TEST_P(PodaCopias, SenhaErradaNaoApagaNada) {
  if (GetParam().Senha.Senha.empty()) GTEST_SKIP() << "sem senha";
  const TSenhaZip outra("outra", GetParam().Senha.Criptografia);
  Podar(1, 6, &outra);
  // Every copy with a manifest is in doubt; the oldest has none and is the
  // full the doubtful 02 may need.
  EXPECT_EQ(Restantes(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Avisos.size(), 5u);
}

TEST_P(PodaCopias, ManifestoQueNomeiaCopiaAlheiaNaoTocaNela) {
  // A manifest names another task's copy (a well-formed name): that copy is
  // not this task's to keep or delete, and the chain is judged as it is.
  Gravar(6, TextoManifesto(Arquivo(5), Arquivo(5),
                           {{"a.txt", "OUTRA_20260301_100000" + Extensao()}, {"d.txt", "."}}));
  Podar(1);
  EXPECT_EQ(Restantes(), std::vector<int>{6});
  EXPECT_TRUE(Avisos.empty());
}

// The file job itself under a fake clock for a year: a run a day
// at 20:00 (every 9th day missed, every 10th with a second run at 23:00),
// incremental with a full every 7 runs, one file changed before each run,
// retention of 7 days, 4 weeks and 3 months. After each run the copy just
// made is there, every copy left has each copy its manifest names, and
// pruning keeps the destination from growing.
TEST(PodaCopiasTarefa, UmAnoDeExecucoesIncrementaisNuncaQuebraACadeia) {
  testes::TPastaTemporaria p;
  fs::create_directories(p / "origem");
  fs::create_directories(p / "tmp");
  ::setenv("TMPDIR", (p / "tmp").c_str(), 1);
  for (int i = 0; i < 5; ++i) testes::GravarBytes(p / ("origem/f" + std::to_string(i)), "0");
  TRelogioFixo relogio{CriarDataHora(2026, 1, 1)};
  TExecucaoArquivo execucao;
  execucao.Tipo = TTipoExecucao::Incremental;
  execucao.CompletaACada = 7;
  size_t maximo = 0;
  std::map<std::string, std::set<std::string>> nomeadas;  // by copy
  for (int dia = 0; dia < 365; ++dia) {
    if (dia % 9 == 4) continue;
    for (int hora : {20, 23}) {
      if (hora == 23 && dia % 10 != 0) continue;
      std::tm t{};
      t.tm_year = 126, t.tm_mday = 1 + dia, t.tm_hour = 12;
      ::timegm(&t);
      relogio.Definir(CriarDataHora(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, hora));
      testes::GravarBytes(p / ("origem/f" + std::to_string(dia % 5)),
                          std::to_string(dia * 100 + hora));
      ASSERT_TRUE(ExecutarBackupArquivos("{ID}", "DOCS", p / "origem", p / "destino", true, {},
                                         TRegraRetencao(0, {7, 4, 3, 0}), "", "", true, relogio,
                                         p / "history.ini", {}, {}, nullptr, execucao));
      const std::string nova = "DOCS_" + FormatarMarcaTempo(relogio.Agora()) + ".zip";
      // The copies left, and what their manifests name, read by unzip
      // (once per copy: a copy never changes).
      std::set<std::string> presentes;
      for (const auto& e : fs::directory_iterator(p / "destino"))
        presentes.insert(e.path().filename());
      ASSERT_TRUE(presentes.count(nova)) << nova;
      for (const auto& copia : presentes) {
        if (!nomeadas.count(copia)) {
          const auto texto = testes::ExecutarProgramaSeparado(
              {"unzip", "-p", p / ("destino/" + copia), NOME_MANIFESTO});
          ASSERT_EQ(texto.Codigo, 0) << copia;
          std::istringstream linhas(texto.Saida.substr(texto.Saida.find("\n\n") + 2));
          for (std::string linha; std::getline(linhas, linha);) {
            std::istringstream campos(linha);
            std::string campo;
            for (int i = 0; i < 8; ++i) std::getline(campos, campo, '\t');
            if (campo != ".") nomeadas[copia].insert(campo);
          }
          nomeadas[copia];
        }
        for (const auto& outra : nomeadas[copia])
          ASSERT_TRUE(presentes.count(outra)) << copia << " perdeu " << outra;
      }
      maximo = std::max(maximo, presentes.size());
    }
  }
  ::unsetenv("TMPDIR");
  // 7 days + 4 weeks + 3 months, less what they share, plus the chains of
  // the kept points: far below the year's runs.
  EXPECT_LT(maximo, 40u) << "máximo de cópias";
}

INSTANTIATE_TEST_SUITE_P(Modos, PodaCopias, ::testing::ValuesIn(MODOS), [](const auto& AInfo) {
  std::string nome = AInfo.param.Rotulo;
  for (char& c : nome)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return nome;
});

}  // namespace
}  // namespace velmarith
