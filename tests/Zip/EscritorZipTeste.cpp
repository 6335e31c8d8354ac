// The ZIP writer, checked by the machine's own ZIP readers (unzip and 7z).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Comum/Windows1252.h"
#include "Plataforma/Erros.h"
#include "Zip/EscritorZip.h"
#include "Zip/LeitorZip.h"
#include "Zip/VerificacaoZip.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;
using testes::ExtrairCom7z;
using testes::ExtrairComUnzip;
using testes::GravarBytes;
using testes::LerBytes;
using testes::ListarNomesZip;
using testes::TPastaTemporaria;

std::string Aleatorio(size_t ATamanho) {
  std::mt19937 gerador(7);
  std::string s(ATamanho, '\0');
  for (auto& c : s) c = static_cast<char>(gerador());
  return s;
}

std::string Texto() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "INSERT INTO vendas VALUES (" + std::to_string(i) + ");\n";
  return s;
}

// About 17 MB of dump-like text with enough variety to deflate in pieces,
// which the workers share out and the writer joins into one stream.
std::string TextoGrande() {
  std::string s;
  std::mt19937 gerador(3);
  while (s.size() < (17u << 20))
    s += "INSERT INTO vendas VALUES (" + std::to_string(gerador()) + ",'cliente " +
         std::to_string(gerador() % 5000) + "');\n";
  return s;
}

// Every file entry as our own reader gives it back.
std::map<std::string, std::string> LerComLeitorZip(const std::string& AZip,
                                                   const std::string& ASenha) {
  std::map<std::string, std::string> conteudos;
  TLeitorZip leitor(AZip, ASenha);
  for (const auto& e : leitor.Entradas()) {
    if (e.Diretorio() || e.Link()) continue;
    auto leitura = leitor.Abrir(e);
    std::string& bytes = conteudos[e.Nome];
    char bloco[1 << 16];
    while (const size_t n = leitura.Ler(bloco, sizeof bloco)) bytes.append(bloco, n);
  }
  return conteudos;
}

// The first 16 bytes of every encrypted entry's data, as stored: an AES
// entry's salt.
std::vector<std::string> Sais(const std::string& AZip) {
  std::vector<std::string> sais;
  zip_t* z = zip_open(AZip.c_str(), ZIP_RDONLY, nullptr);
  if (!z) return sais;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) < 0 ||
        st.encryption_method == ZIP_EM_NONE)
      continue;
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENCRYPTED);
    if (!f) continue;
    char sal[16];
    if (zip_fread(f, sal, sizeof sal) == sizeof sal) sais.emplace_back(sal, sizeof sal);
    zip_fclose(f);
  }
  zip_discard(z);
  return sais;
}

// A small tree: compressible and incompressible files, an empty file, an
// empty folder, accented names, a link whose time is years before the run
// (a traditional link entry's check byte comes from that time).
struct TArvore {
  std::map<std::string, std::string> Arquivos;  // entry name -> content
  std::set<std::string> Diretorios;             // entry names ending with "/"
  std::map<std::string, std::string> Links;     // entry name -> target
};

TArvore CriarArvore(const std::string& ABase) {
  TArvore a;
  a.Arquivos = {{"texto.txt", Texto()},
                {"foto.jpg", Aleatorio(300000)},
                {"vazio.txt", ""},
                {"Relatórios/março ção.txt", "vendas de março\n"}};
  a.Diretorios = {"Relatórios/", "Vazia/"};
  a.Links = {{"atalho", "texto.txt"}};
  for (const auto& d : a.Diretorios) fs::create_directories(ABase + d);
  for (const auto& [nome, conteudo] : a.Arquivos) GravarBytes(ABase + nome, conteudo);
  for (const auto& [nome, alvo] : a.Links) {
    fs::create_symlink(alvo, ABase + nome);
    const timespec quando[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    EXPECT_EQ(::utimensat(AT_FDCWD, (ABase + nome).c_str(), quando, AT_SYMLINK_NOFOLLOW), 0);
  }
  return a;
}

void Gravar(const std::string& AZip, const TSenhaZip& ASenha, const std::string& ABase,
            const TArvore& AArvore) {
  TEscritorZip zip(AZip, ASenha);
  for (const auto& d : AArvore.Diretorios) zip.AdicionarDiretorio(ABase + d, d);
  for (const auto& [nome, conteudo] : AArvore.Arquivos) zip.AdicionarArquivo(ABase + nome, nome);
  for (const auto& [nome, alvo] : AArvore.Links) zip.AdicionarLink(ABase + nome, nome);
  zip.Fechar();
}

void ConferirExtraido(const std::string& APasta, const TArvore& AArvore) {
  for (const auto& [nome, conteudo] : AArvore.Arquivos) {
    SCOPED_TRACE(nome);
    ASSERT_TRUE(fs::is_regular_file(APasta + nome));
    EXPECT_TRUE(LerBytes(APasta + nome) == conteudo);
  }
  for (const auto& d : AArvore.Diretorios) EXPECT_TRUE(fs::is_directory(APasta + d)) << d;
  for (const auto& [nome, alvo] : AArvore.Links) {
    SCOPED_TRACE(nome);
    ASSERT_TRUE(fs::is_symlink(APasta + nome));
    EXPECT_EQ(fs::read_symlink(APasta + nome), alvo);
  }
}

// zipinfo's method column per entry: "def" (deflated) or "stor", with
// "+cifrado" when the entry is encrypted.
std::map<std::string, std::string> Metodos(const std::string& AZip) {
  auto r = ExecutarPrograma({"zipinfo", "-T", AZip});
  std::map<std::string, std::string> metodos;
  std::istringstream linhas(r.Saida);
  for (std::string linha; std::getline(linhas, linha);) {
    std::istringstream campos(linha);
    std::string modo, versao, so, tamanho, tipo, metodo, data, nome;
    if (!(campos >> modo >> versao >> so >> tamanho >> tipo >> metodo >> data)) continue;
    if (modo.size() != 10) continue;
    std::getline(campos >> std::ws, nome);
    // "defN"/"defX" differ only in an informational flag: both are Deflate.
    if (metodo.starts_with("def")) metodo = "def";
    metodos[nome] = metodo + (tipo[0] == 'T' || tipo[0] == 'B' ? "+cifrado" : "");
  }
  return metodos;
}

TEST(EscritorZip, LeitoresAbremComASenhaERecusamSemEla) {
  // Both schemes reach readers keyed with the password's UTF-8 bytes, as
  // typed on Linux; unzip reads only the traditional scheme.
  struct Caso {
    const char* senha;
    TCriptografiaZip cripto;
  };
  const Caso casos[] = {
      {"", TCriptografiaZip::Tradicional},         {"segredo", TCriptografiaZip::Tradicional},
      {"Sênha çÁ", TCriptografiaZip::Tradicional}, {"", TCriptografiaZip::Aes256},
      {"segredo", TCriptografiaZip::Aes256},       {"Sênha çÁ", TCriptografiaZip::Aes256}};
  for (const auto& caso : casos) {
    const std::string senha = caso.senha;
    const bool aes = caso.cripto == TCriptografiaZip::Aes256;
    SCOPED_TRACE(senha + (aes ? " AES" : " tradicional"));
    TPastaTemporaria pasta;
    auto arvore = CriarArvore(pasta / "origem/");
    // Larger than a deflate piece: several pieces joined into one stream.
    arvore.Arquivos["grande.sql"] = TextoGrande();
    GravarBytes(pasta / "origem/grande.sql", arvore.Arquivos["grande.sql"]);
    const std::string zip = pasta / "copia.zip";
    Gravar(zip, {senha, caso.cripto}, pasta / "origem/", arvore);
    const std::string bytes = senha;

    if (!aes || senha.empty()) {
      auto unzip = ExtrairComUnzip(zip, bytes, pasta / "unzip");
      ASSERT_EQ(unzip.Codigo, 0) << unzip.Saida;
      ConferirExtraido(pasta / "unzip/", arvore);
    }
    auto teste = ExecutarPrograma({"7zz", "t", "-p" + bytes, zip});
    EXPECT_EQ(teste.Codigo, 0) << teste.Saida;
    auto sete = ExtrairCom7z(zip, bytes, pasta / "7z");
    ASSERT_EQ(sete.Codigo, 0) << sete.Saida;
    ConferirExtraido(pasta / "7z/", arvore);
    EXPECT_TRUE(LerComLeitorZip(zip, senha) == arvore.Arquivos);

    if (senha.empty()) {
      auto metodos = Metodos(zip);
      EXPECT_EQ(metodos["texto.txt"], "def");
      EXPECT_EQ(metodos["foto.jpg"], "stor");
      EXPECT_EQ(metodos["vazio.txt"], "stor");
      EXPECT_EQ(metodos["Vazia/"], "stor");
      continue;
    }
    // 7-Zip names each entry's method: the data's and the cipher's.
    auto lista = ExecutarPrograma({"7zz", "l", "-slt", "-p" + bytes, zip});
    ASSERT_EQ(lista.Codigo, 0) << lista.Saida;
    const std::string cifra = aes ? "AES-256" : "ZipCrypto";
    for (const auto& [nome, metodo] :
         std::map<std::string, std::string>{{"texto.txt", cifra + " Deflate"},
                                            {"grande.sql", cifra + " Deflate"},
                                            {"foto.jpg", cifra + " Store"},
                                            {"vazio.txt", cifra + " Store"},
                                            {"Vazia", ""}}) {
      SCOPED_TRACE(nome);
      std::string bloco = lista.Saida.substr(lista.Saida.find("Path = " + nome + "\n"));
      bloco = bloco.substr(0, bloco.find("\n\n"));
      if (metodo.empty())
        EXPECT_EQ(bloco.find("Encrypted = +"), std::string::npos) << bloco;
      else
        EXPECT_NE(bloco.find("Method = " + metodo), std::string::npos) << bloco;
    }
    EXPECT_NE(ExecutarPrograma({"7zz", "t", "-perrada", zip}).Codigo, 0);
    if (aes) {
      // Every AES entry has a salt of its own, so no two share a key stream.
      auto sais = Sais(zip);
      EXPECT_EQ(sais.size(), arvore.Arquivos.size() + arvore.Links.size());
      EXPECT_EQ(std::set<std::string>(sais.begin(), sais.end()).size(), sais.size());
    }
    if (!aes) {
      EXPECT_NE(ExtrairComUnzip(zip, "errada", pasta / "x1").Codigo, 0);
    }
    EXPECT_NE(ExtrairCom7z(zip, "", pasta / "x2").Codigo, 0);
    for (const char* x : {"x1/texto.txt", "x2/texto.txt"})
      EXPECT_FALSE(fs::exists(pasta / x) && LerBytes(pasta / x) == arvore.Arquivos["texto.txt"]);
    // The Windows-1252 bytes of an accented password do not open it.
    const std::string outros = Utf8ParaWindows1252(senha);
    if (outros != bytes) {
      EXPECT_NE(ExecutarPrograma({"7zz", "t", "-p" + outros, zip}).Codigo, 0);
    }
  }
}

TEST(EscritorZip, NomesAcentuadosLevamAMarcaUtf8) {
  TPastaTemporaria pasta;
  auto arvore = CriarArvore(pasta / "origem/");
  const std::string zip = pasta / "copia.zip";
  Gravar(zip, "", pasta / "origem/", arvore);
  auto nomes = ListarNomesZip(zip);
  std::set<std::string> esperado(arvore.Diretorios);
  for (const auto& [nome, c] : arvore.Arquivos) esperado.insert(nome);
  for (const auto& [nome, alvo] : arvore.Links) esperado.insert(nome);
  EXPECT_EQ(std::set<std::string>(nomes.begin(), nomes.end()), esperado);
  // General-purpose bit 11 in every central directory header of a non-ASCII name.
  const std::string bytes = LerBytes(zip);
  int comMarca = 0;
  for (size_t p = bytes.find("PK\x01\x02"); p != std::string::npos;
       p = bytes.find("PK\x01\x02", p + 4)) {
    const auto flags = static_cast<unsigned char>(bytes[p + 9]);
    const auto tamanhoNome =
        static_cast<unsigned char>(bytes[p + 28]) | static_cast<unsigned char>(bytes[p + 29]) << 8;
    std::string nome = bytes.substr(p + 46, tamanhoNome);
    bool ascii = std::all_of(nome.begin(), nome.end(), [](char c) { return c > 0; });
    if (!ascii) {
      EXPECT_TRUE(flags & 0x08) << nome;
      ++comMarca;
    }
  }
  EXPECT_EQ(comMarca, 2);
}

TEST(EscritorZip, NomeEmCodificacaoAntigaChegaComoWindows1252) {
  TPastaTemporaria pasta;
  const std::string latino = "relat\xf3rio.txt";  // "relatório.txt" in Latin-1
  GravarBytes(pasta / latino, "x");
  const std::string zip = pasta / "copia.zip";
  {
    TEscritorZip escritor(zip, "");
    escritor.AdicionarArquivo(pasta / latino, latino);
    escritor.Fechar();
  }
  EXPECT_EQ(ListarNomesZip(zip), std::vector<std::string>{"relatório.txt"});
  ASSERT_EQ(ExtrairCom7z(zip, "", pasta / "x").Codigo, 0);
  EXPECT_EQ(LerBytes(pasta / "x/relatório.txt"), "x");

  // Its UTF-8 twin in the same folder becomes the same entry name: one
  // entry, the one added last, and the archive stays readable.
  GravarBytes(pasta / "relatório.txt", "gêmeo");
  const std::string gemeos = pasta / "gemeos.zip";
  {
    TEscritorZip escritor(gemeos, "s");
    escritor.AdicionarArquivo(pasta / latino, latino);
    escritor.AdicionarArquivo(pasta / "relatório.txt", "relatório.txt");
    escritor.Fechar();
  }
  EXPECT_EQ(ListarNomesZip(gemeos), std::vector<std::string>{"relatório.txt"});
  EXPECT_EQ(VerificarZip(gemeos, TSenhaZip("s")).Entradas, 1u);
  ASSERT_EQ(ExtrairCom7z(gemeos, "s", pasta / "y").Codigo, 0);
  EXPECT_EQ(LerBytes(pasta / "y/relatório.txt"), "gêmeo");
}

TEST(EscritorZip, GuardaHoraDeModificacaoEPermissoes) {
  TPastaTemporaria pasta;
  fs::create_directories(pasta / "origem/Pasta");
  GravarBytes(pasta / "origem/Pasta/a.txt", "abc");
  ::chmod((pasta / "origem/Pasta/a.txt").c_str(), 0640);
  ::chmod((pasta / "origem/Pasta").c_str(), 0750);
  // 2020-05-06 07:08:10 local time; ZIP times have two-second steps.
  struct tm t {};
  t.tm_year = 120, t.tm_mon = 4, t.tm_mday = 6, t.tm_hour = 7, t.tm_min = 8, t.tm_sec = 10;
  t.tm_isdst = -1;
  const time_t quando = mktime(&t);
  for (const char* c : {"origem/Pasta/a.txt", "origem/Pasta"}) {
    struct timespec tempos[2] = {{quando, 0}, {quando, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (pasta / c).c_str(), tempos, 0), 0);
  }
  const std::string zip = pasta / "copia.zip";
  {
    TEscritorZip escritor(zip, "");
    escritor.AdicionarDiretorio(pasta / "origem/Pasta", "Pasta/");
    escritor.AdicionarArquivo(pasta / "origem/Pasta/a.txt", "Pasta/a.txt");
    escritor.Fechar();
  }
  ASSERT_EQ(ExtrairComUnzip(zip, "", pasta / "x").Codigo, 0);
  struct stat st {};
  ASSERT_EQ(::stat((pasta / "x/Pasta/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, quando);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat((pasta / "x/Pasta").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, quando);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// Entries kept from an archive already at the path are copied as stored:
// a link and an empty file of the first archive still pass every reader's
// password check under both schemes.
TEST(EscritorZip, ArquivoExistenteRecebeNovasEntradasESubstituiAsDeMesmoNome) {
  for (const auto cripto : {TCriptografiaZip::Tradicional, TCriptografiaZip::Aes256}) {
    SCOPED_TRACE(cripto == TCriptografiaZip::Aes256 ? "AES" : "tradicional");
    TPastaTemporaria pasta;
    const std::string zip = pasta / "copia.zip";
    GravarBytes(pasta / "a.txt", "primeira versão");
    GravarBytes(pasta / "b.txt", "fica");
    GravarBytes(pasta / "vazio.txt", "");
    fs::create_symlink("b.txt", pasta / "atalho");
    const timespec quando[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (pasta / "atalho").c_str(), quando, AT_SYMLINK_NOFOLLOW), 0);
    {
      TEscritorZip escritor(zip, {"s", cripto});
      escritor.AdicionarArquivo(pasta / "a.txt", "a.txt");
      escritor.AdicionarArquivo(pasta / "b.txt", "b.txt");
      escritor.AdicionarArquivo(pasta / "vazio.txt", "vazio.txt");
      escritor.AdicionarLink(pasta / "atalho", "atalho");
      escritor.Fechar();
    }
    GravarBytes(pasta / "a.txt", "segunda versão");
    GravarBytes(pasta / "c.txt", "nova");
    {
      TEscritorZip escritor(zip, {"s", cripto});
      escritor.AdicionarArquivo(pasta / "a.txt", "a.txt");
      escritor.AdicionarArquivo(pasta / "c.txt", "c.txt");
      escritor.Fechar();
    }
    auto nomes = ListarNomesZip(zip);
    EXPECT_EQ(std::set<std::string>(nomes.begin(), nomes.end()),
              (std::set<std::string>{"a.txt", "atalho", "b.txt", "c.txt", "vazio.txt"}));
    EXPECT_EQ(nomes.size(), 5u);
    auto teste = ExecutarPrograma({"7zz", "t", "-ps", zip});
    EXPECT_EQ(teste.Codigo, 0) << teste.Saida;
    if (cripto == TCriptografiaZip::Tradicional) {
      auto unzip = ExecutarPrograma({"unzip", "-t", "-P", "s", zip});
      EXPECT_EQ(unzip.Codigo, 0) << unzip.Saida;
    }
    EXPECT_NO_THROW(VerificarZip(zip, {"s", cripto}));
    ASSERT_EQ(ExtrairCom7z(zip, "s", pasta / "x").Codigo, 0);
    EXPECT_EQ(LerBytes(pasta / "x/a.txt"), "segunda versão");
    EXPECT_EQ(LerBytes(pasta / "x/b.txt"), "fica");
    EXPECT_EQ(LerBytes(pasta / "x/c.txt"), "nova");
    EXPECT_EQ(LerBytes(pasta / "x/vazio.txt"), "");
    EXPECT_EQ(fs::read_symlink(pasta / "x/atalho"), "b.txt");
  }
}

TEST(EscritorZip, SemEntradasGravaUmArquivoZipVazio) {
  TPastaTemporaria pasta;
  const std::string zip = pasta / "vazio.zip";
  TEscritorZip(zip, "x").Fechar();
  ASSERT_TRUE(fs::is_regular_file(zip));
  auto r = ExecutarPrograma({"7zz", "l", zip});
  EXPECT_EQ(r.Codigo, 0) << r.Saida;
  EXPECT_TRUE(ListarNomesZip(zip).empty());
}

TEST(EscritorZip, NadaChegaAoCaminhoSemFecharEUmArquivoQueNaoEhZipEhRecusado) {
  TPastaTemporaria pasta;
  GravarBytes(pasta / "a.txt", "abc");
  {
    TEscritorZip escritor(pasta / "copia.zip", "");
    escritor.AdicionarArquivo(pasta / "a.txt", "a.txt");
  }
  EXPECT_FALSE(fs::exists(pasta / "copia.zip"));
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.Caminho()), fs::directory_iterator()), 1);

  // An entry the format cannot hold fails the archive, and the archive's
  // temporary file goes too.
  {
    TEscritorZip escritor(pasta / "falha.zip", "s");
    escritor.AdicionarArquivo(pasta / "a.txt", "a.txt");
    escritor.AdicionarArquivo(pasta / "a.txt", std::string(70000, 'n'));
    EXPECT_THROW(escritor.Fechar(), EvmErro);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.Caminho()), fs::directory_iterator()), 1);

  // A file gone by the time the archive is written is left out and listed
  // with its reason; the others are written.
  GravarBytes(pasta / "some.txt", "x");
  {
    TEscritorZip escritor(pasta / "sem.zip", "s");
    escritor.AdicionarArquivo(pasta / "a.txt", "a.txt");
    escritor.AdicionarArquivo(pasta / "some.txt", "some.txt");
    fs::remove(pasta / "some.txt");
    escritor.Fechar();
    ASSERT_EQ(escritor.Omitidos().size(), 1u);
    EXPECT_EQ(escritor.Omitidos()[0].Caminho, pasta / "some.txt");
    EXPECT_EQ(escritor.Omitidos()[0].Codigo, ENOENT);
  }
  EXPECT_EQ(ListarNomesZip(pasta / "sem.zip"), std::vector<std::string>{"a.txt"});
  fs::remove(pasta / "sem.zip");

  GravarBytes(pasta / "falso.zip", "isto não é um arquivo ZIP, é texto comum e longo o bastante");
  EXPECT_THROW(TEscritorZip(pasta / "falso.zip", ""), EvmErro);
  EXPECT_EQ(LerBytes(pasta / "falso.zip").substr(0, 4), "isto");
}

// Past the classic format's limits: more than 65,535 entries and an entry
// larger than 4 GiB (a sparse file of zeros, a dump of that size would do
// the same) need the ZIP64 records, which every reader must find.
TEST(EscritorZip, Zip64AlemDe65535EntradasEDe4GiBNumaEntrada) {
  TPastaTemporaria pasta;
  GravarBytes(pasta / "nota.txt", "n");
  const uint64_t grande = (uint64_t{1} << 32) + 12345;
  {
    const int fd = ::open((pasta / "grande.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(grande)), 0);
    ::close(fd);
  }
  const std::string zip = pasta / "copia.zip";
  constexpr int NOTAS = 66000;
  {
    TEscritorZip escritor(zip, "");
    escritor.AdicionarArquivo(pasta / "grande.bin", "grande.bin");
    for (int i = 0; i < NOTAS; ++i)
      escritor.AdicionarArquivo(pasta / "nota.txt", "notas/" + std::to_string(i) + ".txt");
    escritor.Fechar();
  }
  EXPECT_LT(fs::file_size(zip), grande / 100);
  // The readers' listings take every size and count from the ZIP64
  // records; our verification reads all the data back.
  auto unzip = ExecutarPrograma({"unzip", "-l", zip});
  ASSERT_EQ(unzip.Codigo, 0) << unzip.Saida.substr(0, 2000);
  EXPECT_NE(unzip.Saida.find(std::to_string(grande) + "  "), std::string::npos);
  EXPECT_NE(unzip.Saida.find(std::to_string(NOTAS + 1) + " files"), std::string::npos);
  auto sete = ExecutarPrograma({"7zz", "l", "-slt", zip});
  ASSERT_EQ(sete.Codigo, 0) << sete.Saida.substr(0, 2000);
  EXPECT_NE(sete.Saida.find("Size = " + std::to_string(grande) + "\n"), std::string::npos);
  EXPECT_EQ(sete.Saida.find("Warnings"), std::string::npos);
  const TVerificacaoZip r = VerificarZip(zip, TSenhaZip());
  EXPECT_EQ(r.Entradas, uint64_t{NOTAS + 1});
  EXPECT_EQ(r.Bytes, grande + NOTAS);
}

}  // namespace
}  // namespace velmarith

namespace velmarith {
namespace {

// An entry the program makes is laid down last, after every file is written
// or left out (it sees Omitidos), deflated when that helps, stored when not,
// and encrypted in each scheme: every reader gives its bytes back.
TEST(EscritorZip, EntradaGeradaPorUltimoEmCadaEsquema) {
  TPastaTemporaria pasta;
  GravarBytes(pasta / "a.txt", Texto());
  const std::string texto = Texto(), aleatorio = Aleatorio(5000);
  struct Caso {
    const char* Nome;
    TSenhaZip Senha;
    const std::string& Dados;
  };
  const Caso casos[] = {{"sem senha, deflate", {}, texto},
                        {"sem senha, guardado", {}, aleatorio},
                        {"tradicional", TSenhaZip("s3nh@"), texto},
                        {"tradicional, guardado", TSenhaZip("s3nh@"), aleatorio},
                        {"AES", TSenhaZip("s3nh@", TCriptografiaZip::Aes256), texto},
                        {"AES, guardado", TSenhaZip("s3nh@", TCriptografiaZip::Aes256), aleatorio}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const std::string zip = pasta / "g.zip";
    fs::remove(zip);
    size_t omitidosVistos = 99;
    GravarBytes(pasta / "sumido.txt", "x");
    {
      TEscritorZip escritor(zip, caso.Senha);
      escritor.AdicionarArquivo(pasta / "a.txt", "a.txt");
      escritor.AdicionarArquivo(pasta / "sumido.txt", "sumido.txt");
      escritor.AdicionarGerado("gerado", [&] {
        omitidosVistos = escritor.Omitidos().size();
        return caso.Dados;
      });
      fs::remove(pasta / "sumido.txt");  // gone before the writing: left out
      escritor.Fechar();
    }
    EXPECT_EQ(omitidosVistos, 1u);
    EXPECT_EQ(ListarNomesZip(zip), (std::vector<std::string>{"a.txt", "gerado"}));
    const std::string senha = caso.Senha.Senha;
    const auto r7 =
        testes::ExecutarProgramaSeparado({"7zz", "e", "-so", "-p" + senha, zip, "gerado"});
    EXPECT_EQ(r7.Codigo, 0) << r7.Erro;
    EXPECT_TRUE(r7.Saida == caso.Dados);
    const auto ru = testes::ExecutarProgramaSeparado({"unzip", "-p", "-P", senha, zip, "gerado"});
    if (caso.Senha.Criptografia != TCriptografiaZip::Aes256) {
      EXPECT_EQ(ru.Codigo, 0) << ru.Erro;
      EXPECT_TRUE(ru.Saida == caso.Dados);
    }
    EXPECT_EQ(LerComLeitorZip(zip, senha).at("gerado"), caso.Dados);
  }
}

}  // namespace
}  // namespace velmarith
