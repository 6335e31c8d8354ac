// Packing sources into one archive, read back by unzip and 7z.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Arquivos/FileManager.Compress.h"
#include "Arquivos/FileManager.Util.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using namespace FileManager;
using testes::ExtrairCom7z;
using testes::ExtrairComUnzip;
using testes::GravarBytes;
using testes::LerBytes;
using testes::ListarNomesZip;
using testes::TPastaTemporaria;

// Tests CompressFiles, which packs a list of sources into one zip, by listing the archive's entry
// names and extracting it with unzip and 7z. TFontes builds a temporary tree once per test, and
// Origens turns it into a source list that mixes single files, a folder named plainly and a folder
// named with a trailing separator. The tests check merged names and contents, match a zip of a
// staged copy, add to an existing archive, handle an empty list, and reject bad sources without
// leaving an archive.
std::set<std::string> Nomes(const std::string& AZip) {
  auto v = ListarNomesZip(AZip);
  return {v.begin(), v.end()};
}

TArquiveList Lista(std::initializer_list<std::string> ACaminhos) {
  TArquiveList l;
  for (const auto& c : ACaminhos) l.Adicionar(c);
  return l;
}

// Sources: two files of one name, a tree with an empty folder, a folder given
// with a trailing separator, an entry that cannot be read.
struct TFontes {
  TPastaTemporaria P;
  TFontes() {
    fs::create_directories(P / "A");
    fs::create_directories(P / "B");
    GravarBytes(P / "A/dados.txt", "primeiro");
    GravarBytes(P / "B/dados.txt", "segundo");
    fs::create_directories(P / "Fotos/2018");
    fs::create_directories(P / "Fotos/Vazia");
    GravarBytes(P / "Fotos/2018/a.jpg", "jpg");
    // A dangling link, expected in the archive as the entry "Fotos/quebrado" without a trailing
    // slash, so it is stored as an entry of its own rather than followed.
    fs::create_symlink(P / "nao-existe", P / "Fotos/quebrado");
    fs::create_directories(P / "Solta/Sub");
    GravarBytes(P / "Solta/topo.txt", "topo");
    GravarBytes(P / "Solta/Sub/fundo.txt", "fundo");
  }
  TArquiveList Origens() const {
    // "Fotos" keeps its own name as a prefix ("Fotos/2018/a.jpg"), while "Solta/" puts only what
    // it holds at the top ("topo.txt", "Sub/"); both dados.txt files map to one entry.
    return Lista({P / "A/dados.txt", P / "Fotos", P / "B/dados.txt", P / "Solta/"});
  }
};

const std::set<std::string> NOMES_ESPERADOS = {
    "dados.txt",    "Fotos/",   "Fotos/2018/", "Fotos/2018/a.jpg", "Fotos/quebrado",
    "Fotos/Vazia/", "topo.txt", "Sub/",        "Sub/fundo.txt"};

TEST(CompressFiles, NomesERegrasDeMesclagem) {
  TFontes f;
  const std::string zip = f.P / "saida.zip";
  CompressFiles(f.Origens(), zip, "senha");
  EXPECT_EQ(Nomes(zip), NOMES_ESPERADOS);
  ASSERT_EQ(ExtrairComUnzip(zip, "senha", f.P / "x").Codigo, 0);
  // B/dados.txt comes after A/dados.txt in the list, and its content is the one extracted, so the
  // later source of a shared name wins.
  EXPECT_EQ(LerBytes(f.P / "x/dados.txt"), "segundo");
  EXPECT_EQ(LerBytes(f.P / "x/Sub/fundo.txt"), "fundo");
  EXPECT_TRUE(fs::is_directory(f.P / "x/Fotos/Vazia"));
}

TEST(CompressFiles, MesmoArquivoQueUmaCopiaParaUmaPastaDePreparo) {
  // Packing straight from the sources gives what copying them into one
  // folder and packing that folder gives.
  TFontes f;
  fs::create_directories(f.P / "preparo");
  const TArquiveList origens = f.Origens();
  for (const auto& o : origens.Items()) Copy(o->Path(), f.P / "preparo/", true);
  // The staging folder is given with a trailing "/", so its contents sit at the top just as the
  // direct sources do.
  CompressFiles(Lista({f.P / "preparo/"}), f.P / "preparo.zip", "");
  CompressFiles(f.Origens(), f.P / "direto.zip", "");
  EXPECT_EQ(Nomes(f.P / "preparo.zip"), Nomes(f.P / "direto.zip"));
  auto a = testes::ExecutarPrograma({"zipinfo", "-T", f.P / "preparo.zip"});
  auto b = testes::ExecutarPrograma({"zipinfo", "-T", f.P / "direto.zip"});
  // Entry lines (name, size, method, time, mode) without the archive's name;
  // the entries' order is free.
  auto linhas = [](const std::string& s) {
    std::multiset<std::string> l;
    // Starts at the first newline, which drops zipinfo's header line naming the archive so only
    // entry lines are compared.
    std::istringstream in(s.substr(s.find('\n')));
    for (std::string linha; std::getline(in, linha);) l.insert(linha);
    return l;
  };
  EXPECT_EQ(linhas(a.Saida), linhas(b.Saida));
}

TEST(CompressFiles, ArquivoExistenteEListaVazia) {
  TFontes f;
  const std::string zip = f.P / "saida.zip";
  CompressFiles(Lista({f.P / "Fotos"}), zip, "s");
  GravarBytes(f.P / "Fotos/2018/a.jpg", "jpg novo");
  CompressFiles(Lista({f.P / "Fotos/2018/a.jpg", f.P / "A/dados.txt"}), zip, "s");
  // The old entries from the first run stay beside the new ones: packing into an existing zip adds
  // to it, a lone file lands at the top as "a.jpg", and "Fotos/2018/a.jpg" keeps its old bytes.
  EXPECT_EQ(Nomes(zip),
            (std::set<std::string>{"Fotos/", "Fotos/2018/", "Fotos/2018/a.jpg", "Fotos/quebrado",
                                   "Fotos/Vazia/", "a.jpg", "dados.txt"}));
  ASSERT_EQ(ExtrairCom7z(zip, "s", f.P / "x").Codigo, 0);
  EXPECT_EQ(LerBytes(f.P / "x/a.jpg"), "jpg novo");
  EXPECT_EQ(LerBytes(f.P / "x/Fotos/2018/a.jpg"), "jpg");

  // An empty list still writes a zip file, one with no entries.
  CompressFiles(TArquiveList(), f.P / "vazio.zip", "");
  EXPECT_TRUE(fs::is_regular_file(f.P / "vazio.zip"));
  EXPECT_TRUE(Nomes(f.P / "vazio.zip").empty());
}

TEST(CompressFiles, OrigemQueNaoExisteVaziaOuQueNaoEhArquivoComum) {
  TFontes f;
  const std::string sumiu = f.P / "sumiu";
  const std::string fila = f.P / "fila";
  ASSERT_EQ(::mkfifo(fila.c_str(), 0600), 0);
  for (const auto& [origem, mensagem] :
       {std::pair{sumiu, "FileManager.Copy, Path not found:" + sumiu},
        std::pair{std::string(), std::string("AOrigem Is Empty")},
        std::pair{fila, "FileManager.Copy, Not a regular file:" + fila}}) {
    try {
      CompressFiles(Lista({f.P / "A/dados.txt", origem}), f.P / "saida.zip", "");
      ADD_FAILURE() << "sem erro";
    } catch (const EvmErro& e) {
      EXPECT_EQ(e.what(), mensagem);
    }
    // Checked after every case: the valid first source never leaves a partial archive behind when
    // a later source fails.
    EXPECT_FALSE(fs::exists(f.P / "saida.zip"));
  }
}

}  // namespace
}  // namespace velmarith
