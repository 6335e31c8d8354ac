// Forged manifests: a copy's manifest is outside input, and whatever it
// names, the restore reads nothing outside the folder of the task's copies
// and writes nothing outside the folder restored into. Each case is the
// exact manifest line that tries it; each is refused before anything
// reaches the destination.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Apoio/PastaTemporaria.h"
#include "Plataforma/Erros.h"
#include "Restauracao/CadeiaRestauracao.h"
#include "Restauracao/RestauracaoPasta.h"
#include "Zip/EscritorZip.h"

namespace velmarith::testes {
namespace {

namespace fs = std::filesystem;

constexpr const char* COMPLETA = "T_20261201_010000.zip";

class ManifestoForjado : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(FPasta / "fonte/sub");
    fs::create_directories(FPasta / "copias");
    fs::create_directories(FPasta / "alvo");
    GravarBytes(FPasta / "fonte/sub/a.txt", "alfa");
    GravarBytes(FPasta / "fonte/b.txt", "beta");
    fs::create_symlink("/etc/passwd", FPasta / "fonte/sub/l");
    // The full the forged point names: sub/, sub/a.txt and the link sub/l.
    Arquivo(FPasta / ("copias/" + std::string(COMPLETA)), {"sub", "sub/a.txt", "sub/l"});
    // Archives holding sub/a.txt where no copy of the task may be read.
    Arquivo(FPasta / "copias/segredo.zip", {"sub", "sub/a.txt"});
    Arquivo(FPasta / "fora.zip", {"sub", "sub/a.txt"});
  }

  // An archive of the sources' names given, plus the manifest AManifesto
  // when there is one.
  void Arquivo(const std::string& ACaminho, const std::vector<std::string>& ANomes,
               const std::string& AManifesto = {}) {
    TEscritorZip zip(ACaminho, TSenhaZip(""));
    for (const auto& n : ANomes) {
      const std::string fonte = FPasta / ("fonte/" + n);
      if (fs::is_symlink(fonte))
        zip.AdicionarLink(fonte, n);
      else if (fs::is_directory(fonte))
        zip.AdicionarDiretorio(fonte, n + "/");
      else
        zip.AdicionarArquivo(fonte, n);
    }
    if (!AManifesto.empty()) {
      GravarBytes(FPasta / "manifesto", AManifesto);
      zip.AdicionarArquivo(FPasta / "manifesto", NOME_MANIFESTO);
    }
    zip.Fechar();
  }

  // A sound increment: sub/ and sub/a.txt from the full, b.txt its own.
  static TManifestoCopia Manifesto() {
    TManifestoCopia m;
    m.Tipo = TTipoExecucao::Incremental;
    m.Momento = "20261201_020000";
    m.Tarefa = "T";
    m.Completa = COMPLETA;
    m.Anterior = COMPLETA;
    TItemManifesto pasta, a, b;
    pasta.Tipo = 'd';
    pasta.Modo = 0755;
    pasta.Caminho = "sub";
    a.Tamanho = 4;
    a.Modo = 0644;
    a.Copia = COMPLETA;
    a.Caminho = "sub/a.txt";
    b.Tamanho = 4;
    b.Modo = 0644;
    b.Caminho = "b.txt";
    m.Itens = {pasta, a, b};
    return m;
  }

  TPastaTemporaria FPasta;
};

TEST_F(ManifestoForjado, RecusadoSemNadaEscrito) {
  auto copia = [](const char* ANome) {
    return [=](TManifestoCopia& M) { M.Itens[1].Copia = ANome; };
  };
  auto caminho = [](const char* ACaminho) {
    return [=](TManifestoCopia& M) { M.Itens[2].Caminho = ACaminho; };
  };
  const struct {
    const char* Nome;
    std::function<void(TManifestoCopia&)> Forjar;
    const char* Trecho;  // in the refusal
  } casos[] = {
      {"copia ../x", copia("../x"), "copia"},
      {"copia /etc/passwd", copia("/etc/passwd"), "copia"},
      {"copia de outra tarefa ao lado", copia("segredo.zip"), "segredo.zip"},
      {"copia que não está na pasta", copia("T_20261130_010000.zip"), "T_20261130_010000.zip"},
      {"copia que é um link para fora", copia("T_20261130_020000.zip"), "T_20261130_020000.zip"},
      {"caminho ../fora", caminho("../fora"), "caminho"},
      {"caminho o próprio manifesto", caminho(NOME_MANIFESTO), NOME_MANIFESTO},
      {"item que a cópia não tem", [](TManifestoCopia& M) { M.Itens[1].Caminho = "sub/falta.txt"; },
       "sub/falta.txt"},
      {"arquivo que na cópia é um link", [](TManifestoCopia& M) { M.Itens[1].Caminho = "sub/l"; },
       "sub/l"},
  };
  fs::create_symlink(FPasta / "fora.zip", FPasta / "copias/T_20261130_020000.zip");
  const std::string ponto = FPasta / "copias/T_20261201_020000.zip";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    TManifestoCopia m = Manifesto();
    c.Forjar(m);
    fs::remove(ponto);
    Arquivo(ponto, {"b.txt"}, EscreverManifesto(m));
    const fs::path destino = FPasta / "alvo/restaurada";
    try {
      RestaurarPasta({ponto, "", destino, false});
      ADD_FAILURE() << "restaurado";
    } catch (const EvmErro& e) {
      EXPECT_NE(std::string(e.what()).find(c.Trecho), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(FPasta / "alvo"));
    EXPECT_FALSE(fs::exists(FPasta / "fora"));
    EXPECT_FALSE(fs::exists(FPasta / "alvo/fora"));
  }
  // The sound manifest restores: the fixture itself is right.
  fs::remove(ponto);
  Arquivo(ponto, {"b.txt"}, EscreverManifesto(Manifesto()));
  RestaurarPasta({ponto, "", FPasta / "alvo/restaurada", false});
  EXPECT_EQ(LerBytes(FPasta / "alvo/restaurada/sub/a.txt"), "alfa");
  EXPECT_EQ(LerBytes(FPasta / "alvo/restaurada/b.txt"), "beta");
  EXPECT_FALSE(fs::exists(FPasta / ("alvo/restaurada/" + std::string(NOME_MANIFESTO))));
}

// Folder copies: the copy named holds, where the manifest expects a file
// or a folder, a link to something outside; or the point's manifest is
// itself a link. Each is refused, nothing outside is read into the
// destination.
TEST_F(ManifestoForjado, CopiaEmPastaComLinksRecusada) {
  fs::create_directories(FPasta / "fora/sub");
  GravarBytes(FPasta / "fora/sub/a.txt", "de fora");
  GravarBytes(FPasta / "fora/manifesto", EscreverManifesto(Manifesto()));
  const fs::path completa = FPasta / "copias/T_20261201_010000";
  const fs::path ponto = FPasta / "copias/T_20261201_020000";
  TManifestoCopia m = Manifesto();
  m.Completa = m.Anterior = m.Itens[1].Copia = completa.filename().string();
  const struct {
    const char* Nome;
    std::function<void()> Forjar;
    const char* Trecho;
  } casos[] = {
      {"arquivo que é link para fora",
       [&] { fs::create_symlink(FPasta / "fora/sub/a.txt", completa / "sub/a.txt"); }, "sub/a.txt"},
      {"pasta que é link para fora",
       [&] {
         fs::remove(completa / "sub");
         fs::create_symlink(FPasta / "fora/sub", completa / "sub");
       },
       "sub/a.txt"},
      {"manifesto que é link para fora",
       [&] {
         GravarBytes(completa / "sub/a.txt", "alfa");
         fs::remove(ponto / NOME_MANIFESTO);
         fs::create_symlink(FPasta / "fora/manifesto", ponto / NOME_MANIFESTO);
       },
       "não é um arquivo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    fs::remove_all(completa);
    fs::remove_all(ponto);
    fs::create_directories(completa / "sub");
    fs::create_directories(ponto);
    GravarBytes(ponto / "b.txt", "beta");
    GravarBytes(ponto / NOME_MANIFESTO, EscreverManifesto(m));
    c.Forjar();
    try {
      RestaurarPasta({ponto, "", FPasta / "alvo/restaurada", false});
      ADD_FAILURE() << "restaurado";
    } catch (const EvmErro& e) {
      EXPECT_NE(std::string(e.what()).find(c.Trecho), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(FPasta / "alvo"));
  }
}

}  // namespace
}  // namespace velmarith::testes
