// Restoring file backups: an archive of ours (with its password) or a folder
// copy into a new folder or, confirmed, over an existing one; archives that
// try to leave the folder; a cancel half-way.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <filesystem>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Restauracao/RestauracaoPasta.h"
#include "Zip/EscritorZip.h"

namespace velmarith::testes {
namespace {

namespace fs = std::filesystem;

// Relative path -> contents ("<link>target" for a link, "<pasta>" for a folder).
std::map<std::string, std::string> Arvore(const fs::path& APasta) {
  std::map<std::string, std::string> arvore;
  for (const auto& e : fs::recursive_directory_iterator(APasta)) {
    const std::string nome = e.path().lexically_relative(APasta).string();
    if (e.is_symlink())
      arvore[nome] = "<link>" + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      arvore[nome] = "<pasta>";
    else
      arvore[nome] = LerBytes(e.path().string());
  }
  return arvore;
}

class RestauracaoPasta : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(FPasta / "origem/sub/fundo");
    fs::create_directories(FPasta / "origem/vazia");
    GravarBytes(FPasta / "origem/a.txt", "alfa");
    GravarBytes(FPasta / "origem/sub/ação €.txt", "acentos");
    GravarBytes(FPasta / "origem/sub/fundo/grande.bin", std::string(3 << 20, 'g'));
    fs::create_symlink("../a.txt", FPasta / "origem/sub/link");
  }

  std::string Zip(const TSenhaZip& ASenha) {
    const std::string zip = FPasta / "copia.zip";
    TEscritorZip escritor(zip, ASenha);
    for (const auto& e : fs::recursive_directory_iterator(FPasta / "origem")) {
      std::string nome = e.path().lexically_relative(FPasta / "origem").string();
      if (e.is_directory() && !e.is_symlink())
        escritor.AdicionarDiretorio(e.path().string(), nome + "/");
      else if (e.is_regular_file() && !e.is_symlink())
        escritor.AdicionarArquivo(e.path().string(), nome);
    }
    escritor.Fechar();
    return zip;
  }

  // Whatever is in the folder besides what a test expects to find.
  std::vector<std::string> Ocultos(const fs::path& APasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(APasta))
      if (e.path().filename().string().front() == '.') nomes.push_back(e.path().filename());
    return nomes;
  }

  TPastaTemporaria FPasta;
};

// Both schemes with an accented password: each entry is opened with the
// bytes its scheme was keyed with.
TEST_F(RestauracaoPasta, ArquivoZipComSenhaEmPastaNova) {
  auto esperado = Arvore(FPasta / "origem");
  esperado.erase("sub/link");  // our archives hold files and folders
  for (auto cripto : {TCriptografiaZip::Tradicional, TCriptografiaZip::Aes256}) {
    SCOPED_TRACE(EscreverCriptografiaZip(cripto));
    fs::remove_all(FPasta / "restaurada");
    fs::remove(FPasta / "copia.zip");
    const std::string zip = Zip({"senha ç", cripto});
    auto r = RestaurarPasta({zip, "senha ç", FPasta / "restaurada", false});
    EXPECT_EQ(Arvore(FPasta / "restaurada"), esperado);
    EXPECT_EQ(r.Bytes, (3u << 20) + 4 + 7);
    EXPECT_TRUE(Ocultos(FPasta.Caminho()).empty());

    try {
      RestaurarPasta({zip, "errada", FPasta / "outra", false});
      FAIL() << "senha errada aceita";
    } catch (const EvmErro& e) {
      EXPECT_STREQ(e.what(), "Senha do arquivo ZIP incorreta");
    }
    EXPECT_FALSE(fs::exists(FPasta / "outra"));
    EXPECT_TRUE(Ocultos(FPasta.Caminho()).empty());
  }
}

TEST_F(RestauracaoPasta, CopiaEmPastaGuardaLinksComoLinks) {
  RestaurarPasta({FPasta / "origem", "", FPasta / "restaurada", false});
  EXPECT_EQ(Arvore(FPasta / "restaurada"), Arvore(FPasta / "origem"));
}

TEST_F(RestauracaoPasta, PastaExistenteSoComConfirmacao) {
  fs::create_directories(FPasta / "lugar/sub");
  GravarBytes(FPasta / "lugar/a.txt", "antigo");
  GravarBytes(FPasta / "lugar/sub/fica.txt", "fica");
  try {
    RestaurarPasta({FPasta / "origem", "", FPasta / "lugar", false});
    FAIL() << "restaurou sobre uma pasta existente sem confirmação";
  } catch (const EvmErro& e) {
    EXPECT_NE(std::string(e.what()).find("já existe"), std::string::npos) << e.what();
  }
  EXPECT_EQ(LerBytes(FPasta / "lugar/a.txt"), "antigo");

  RestaurarPasta({FPasta / "origem", "", FPasta / "lugar", true});
  auto esperado = Arvore(FPasta / "origem");
  esperado["sub/fica.txt"] = "fica";  // files the copy does not name stay
  EXPECT_EQ(Arvore(FPasta / "lugar"), esperado);
}

// The existing folder holds a link where the copy has a folder: the link is
// replaced by the folder, the folder it pointed at is never entered.
TEST_F(RestauracaoPasta, PastaExistenteComLinkNoLugarDeUmaPasta) {
  fs::create_directories(FPasta / "fora");
  fs::create_directories(FPasta / "lugar");
  fs::create_symlink(FPasta / "fora", FPasta / "lugar/sub");
  RestaurarPasta({FPasta / "origem", "", FPasta / "lugar", true});
  EXPECT_EQ(Arvore(FPasta / "lugar"), Arvore(FPasta / "origem"));
  EXPECT_TRUE(fs::is_empty(FPasta / "fora"));
}

TEST_F(RestauracaoPasta, CanceladaNaoDeixaNadaComONomeFinal) {
  for (bool existente : {false, true}) {
    SCOPED_TRACE(existente ? "pasta existente" : "pasta nova");
    const fs::path destino = FPasta / "destino";
    fs::remove_all(destino);
    if (existente) {
      fs::create_directories(destino);
      GravarBytes(destino / "a.txt", "antigo");
    }
    std::atomic<bool> cancelar{false};
    TAcompanhamento a;
    a.Cancelar = &cancelar;
    a.Progresso = [&](uint64_t AFeito, uint64_t) { cancelar = AFeito > 0; };
    EXPECT_THROW(RestaurarPasta({Zip(""), "", destino, existente}, a), ERestauracaoCancelada);
    if (existente)
      EXPECT_EQ(Arvore(destino), (std::map<std::string, std::string>{{"a.txt", "antigo"}}));
    else
      EXPECT_FALSE(fs::exists(destino));
    EXPECT_TRUE(Ocultos(FPasta.Caminho()).empty());
  }
}

// Entries written by hand with libzip: names no writer of ours makes.
TEST_F(RestauracaoPasta, EntradasQueSaemDaPastaSaoRecusadas) {
  for (const char* nome : {"../fora.txt", "sub/../../fora.txt", "/tmp/absoluto.txt"}) {
    const std::string arquivo = FPasta / "mau.zip";
    fs::remove(arquivo);
    int erro = 0;
    zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE, &erro);
    ASSERT_NE(z, nullptr);
    static const char dados[] = "x";
    zip_file_add(z, "boa.txt", zip_source_buffer(z, dados, 1, 0), 0);
    zip_file_add(z, nome, zip_source_buffer(z, dados, 1, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_THROW(RestaurarPasta({arquivo, "", FPasta / "alvo/dentro", false}), EvmErro) << nome;
    EXPECT_FALSE(fs::exists(FPasta / "alvo/dentro")) << nome;
    EXPECT_FALSE(fs::exists(FPasta / "alvo/fora.txt")) << nome;
    EXPECT_FALSE(fs::exists(FPasta / "fora.txt")) << nome;
    EXPECT_TRUE(Ocultos(FPasta / "alvo").empty()) << nome;
  }
}

// A user's own set-uid and set-gid programs, saved with their bits: the
// restoring account (root here) must not hand them out as its own.
TEST_F(RestauracaoPasta, BitsSetUidSetGidEStickySaoRetirados) {
  const struct {
    const char* Nome;
    mode_t Modo;
  } especiais[] = {{"id_suid", 04755}, {"sub/id_sgid", 02755}, {"sub/fundo/pegajoso", 01644}};
  for (const auto& e : especiais) {
    GravarBytes(fs::path(FPasta / "origem") / e.Nome, "#!/bin/sh\nid\n");
    ASSERT_EQ(::chmod((fs::path(FPasta / "origem") / e.Nome).c_str(), e.Modo), 0);
  }
  const std::string zip = Zip("");
  // The archive does hold the bits: unzip's own listing shows them.
  const auto listagem = ExecutarPrograma({"zipinfo", zip, "id_suid"});
  ASSERT_EQ(listagem.Saida.substr(0, 10), "-rwsr-xr-x") << listagem.Saida;

  for (const std::string& origem : {zip, FPasta / "origem"}) {
    SCOPED_TRACE(origem);
    fs::remove_all(FPasta / "restaurada");
    const auto r = RestaurarPasta({origem, "", FPasta / "restaurada", false});
    for (const auto& e : especiais) {
      struct stat info {};
      ASSERT_EQ(::stat((fs::path(FPasta / "restaurada") / e.Nome).c_str(), &info), 0) << e.Nome;
      EXPECT_EQ(info.st_mode & 07777, e.Modo & 0777) << e.Nome;
    }
    EXPECT_EQ(LerBytes(FPasta / "restaurada/id_suid"), "#!/bin/sh\nid\n");
    const std::string texto = r.Texto();
    EXPECT_NE(texto.find("Bits set-uid, set-gid e sticky retirados de 3 arquivo(s): "),
              std::string::npos)
        << texto;
    for (const auto& e : especiais) EXPECT_NE(texto.find(e.Nome), std::string::npos) << texto;
  }
  // Nothing special: the report says nothing of it.
  const auto comum = RestaurarPasta({FPasta / "origem/vazia", "", FPasta / "comum", false});
  EXPECT_EQ(comum.Texto().find("set-uid"), std::string::npos) << comum.Texto();
}

// A link entry "a" to a folder outside, then a link entry "a/x" to a file
// outside: restored in order, the second would be made through the first.
// Written by our own writer from links on disk, so the entries are exactly
// what a backup of such a tree holds.
TEST_F(RestauracaoPasta, EntradaAbaixoDeUmLinkERecusada) {
  fs::create_directories(FPasta / "fora");
  GravarBytes(FPasta / "segredo", "segredo");
  fs::create_directories(FPasta / "links");
  fs::create_symlink(FPasta / "fora", FPasta / "links/l1");
  fs::create_symlink(FPasta / "segredo", FPasta / "links/l2");
  const std::string arquivo = FPasta / "mau.zip";
  {
    TEscritorZip escritor(arquivo, TSenhaZip(""));
    escritor.AdicionarLink(FPasta / "links/l1", "a");
    escritor.AdicionarLink(FPasta / "links/l2", "a/x");
    escritor.Fechar();
  }
  const auto listagem = ExecutarPrograma({"zipinfo", "-1", arquivo});
  ASSERT_EQ(listagem.Saida, "a\na/x\n");

  for (bool existente : {false, true}) {
    SCOPED_TRACE(existente ? "pasta existente" : "pasta nova");
    const fs::path destino = FPasta / "alvo";
    fs::remove_all(destino);
    if (existente) fs::create_directories(destino);
    try {
      RestaurarPasta({arquivo, "", destino, existente});
      FAIL() << "restaurou uma entrada através de um link";
    } catch (const EvmErro& e) {
      EXPECT_STREQ(e.what(),
                   "Entrada a/x recusada: seu caminho passa por um link ou por um arquivo");
    }
    EXPECT_TRUE(fs::is_empty(FPasta / "fora"));
    EXPECT_EQ(LerBytes(FPasta / "segredo"), "segredo");
    EXPECT_EQ(fs::exists(destino), existente);
    if (existente) {
      EXPECT_TRUE(fs::is_empty(destino));
    }
    EXPECT_TRUE(Ocultos(FPasta.Caminho()).empty());
  }
}

// A file entry below a file entry: the parent is no folder.
TEST_F(RestauracaoPasta, EntradaAbaixoDeUmArquivoERecusada) {
  const std::string arquivo = FPasta / "mau.zip";
  int erro = 0;
  zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE, &erro);
  ASSERT_NE(z, nullptr);
  static const char dados[] = "x";
  zip_file_add(z, "a", zip_source_buffer(z, dados, 1, 0), 0);
  zip_file_add(z, "a/x", zip_source_buffer(z, dados, 1, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  try {
    RestaurarPasta({arquivo, "", FPasta / "alvo", false});
    FAIL() << "restaurou uma entrada abaixo de um arquivo";
  } catch (const EvmErro& e) {
    EXPECT_STREQ(e.what(), "Entrada a/x recusada: seu caminho passa por um link ou por um arquivo");
  }
  EXPECT_FALSE(fs::exists(FPasta / "alvo"));
}

}  // namespace
}  // namespace velmarith::testes
