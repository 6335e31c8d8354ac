// Times, modes and folders of an archive of ours as every reader restores
// them: (no password, traditional, AES) × (unzip, 7-Zip, bsdtar, Python's
// zipfile, our restore). The archive is written at UTC−3 and read at UTC, so a time
// taken from the MS-DOS fields (local time, even seconds, 1980 to 2107)
// shows at once; the extended timestamp field holds the exact one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Restauracao/RestauracaoPasta.h"
#include "Zip/EscritorZip.h"
#include "Zip/LeitorZip.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;

constexpr std::time_t IMPAR = 1781534001;     // 2026-06-15 14:33:21 UTC
constexpr std::time_t ANO_1975 = 170856001;   // 1975-06-01 12:00:01 UTC
constexpr std::time_t ANO_2050 = 2524608003;  // 2050-01-01 00:00:03 UTC
constexpr std::time_t ANO_2150 = 5680281601;  // 2150-01-01 00:00:01 UTC
constexpr std::time_t FIM_DOS = 4354646400;   // 2107-12-30: the MS-DOS fields' end
const char* const SENHA = "SênhaÇ1";

// What a reader must give back for one name.
struct TEsperado {
  unsigned Modo;
  std::time_t Hora;
  bool Pasta = false;
};

// Sets the process's time zone (and so that of the programs it starts).
void Fuso(const char* ATz) {
  ::setenv("TZ", ATz, 1);
  ::tzset();
}

class MetadadosZip : public ::testing::Test {
 protected:
  // Files first, then the folders' modes and times, as they must end up.
  void SetUp() override {
    const struct {
      const char* Nome;
      const char* Bytes;
      unsigned Modo;
      std::time_t Hora;
    } arquivos[] = {
        {"impar.txt", "segundo ímpar", 0640, IMPAR},
        {"1975.txt", "antes de 1980", 0604, ANO_1975},
        {"2050.txt", "depois de 2038", 0777, ANO_2050},
        {"fechado.txt", "modo 000", 0000, IMPAR},
        {"pasta/sub/dentro.txt", "numa pasta fechada", 0644, ANO_1975},
    };
    fs::create_directories(FPasta / "origem/pasta/sub");
    for (const auto& a : arquivos) {
      const std::string caminho = FPasta / ("origem/" + std::string(a.Nome));
      testes::GravarBytes(caminho, a.Bytes);
      Ajustar(caminho, a.Modo, a.Hora);
      FEsperado[a.Nome] = {a.Modo, a.Hora};
    }
    Ajustar(FPasta / "origem/pasta/sub", 0750, ANO_2050);
    Ajustar(FPasta / "origem/pasta", 0700, IMPAR);
    FEsperado["pasta/sub"] = {0750, ANO_2050, true};
    FEsperado["pasta"] = {0700, IMPAR, true};
  }
  void TearDown() override {
    Fuso("UTC0");
    fs::permissions(FPasta / "origem/pasta", fs::perms::owner_all);
  }

  static void Ajustar(const std::string& ACaminho, unsigned AModo, std::time_t AHora) {
    ASSERT_EQ(::chmod(ACaminho.c_str(), AModo), 0);
    const timespec tempos[2] = {{AHora, 0}, {AHora, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ACaminho.c_str(), tempos, 0), 0);
  }

  // Our writer, at UTC−3.
  std::string Zip(const TSenhaZip& ASenha) {
    Fuso("<-03>3");
    const std::string zip = FPasta / "copia.zip";
    fs::remove(zip);
    {
      TEscritorZip escritor(zip, ASenha);
      const fs::path origem = FPasta / "origem";
      for (const auto& [nome, esperado] : FEsperado) {  // a folder before what it holds
        if (esperado.Pasta)
          escritor.AdicionarDiretorio((origem / nome).string(), nome + "/");
        else
          escritor.AdicionarArquivo((origem / nome).string(), nome);
      }
      escritor.Fechar();
    }
    Fuso("UTC0");
    return zip;
  }

  // Every name as it came out in APasta: time exactly, and mode exactly but
  // for the bits of AMascara (a reader that applies the umask).
  void Conferir(const fs::path& APasta, unsigned AMascara = 0) {
    for (const auto& [nome, esperado] : FEsperado) {
      SCOPED_TRACE(nome);
      struct stat info {};
      ASSERT_EQ(::lstat((APasta / nome).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, esperado.Modo & ~AMascara);
      EXPECT_EQ(info.st_mtime, esperado.Hora);
    }
  }

  testes::TPastaTemporaria FPasta;
  std::map<std::string, TEsperado> FEsperado;
};

// Python's zipfile reads traditional entries (not AES) and sets neither
// times nor modes when it extracts: it is asked for the bytes and the mode
// the entries record.
std::string LerComPython(const std::string& AZip, const std::string& ASenha) {
  const char* programa = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
if sys.argv[2]: z.setpassword(sys.argv[2].encode('utf-8'))
for i in z.infolist():
    if not i.is_dir():
        print(i.filename, oct(i.external_attr >> 16 & 0o7777), z.read(i).decode('utf-8'))
)";
  return ExecutarPrograma({"/usr/bin/python3", "-c", programa, AZip, ASenha}).Saida;
}

TEST_F(MetadadosZip, CadaLeitorRestauraHorasModosEPastasComoGravados) {
  const struct {
    const char* Nome;
    TSenhaZip Senha;
    bool Unzip, Python;  // Info-ZIP's unzip and Python's zipfile read no AES
  } esquemas[] = {
      {"sem senha", TSenhaZip(""), true, true},
      {"tradicional", TSenhaZip(SENHA, TCriptografiaZip::Tradicional), true, true},
      {"AES-256", TSenhaZip(SENHA, TCriptografiaZip::Aes256), false, false},
  };
  for (const auto& esquema : esquemas) {
    SCOPED_TRACE(esquema.Nome);
    const std::string zip = Zip(esquema.Senha);
    const std::string senha = esquema.Senha.Senha;
    {
      SCOPED_TRACE("nossa restauração");
      RestaurarPasta({zip, senha, FPasta / "nossa", false});
      Conferir(FPasta / "nossa");
    }
    {
      // Over a folder that exists: folders already there take the
      // recorded mode and time too, once the contents are moved in.
      SCOPED_TRACE("nossa restauração sobre a pasta existente");
      fs::create_directories(FPasta / "existente/pasta/sub");
      RestaurarPasta({zip, senha, FPasta / "existente", true});
      Conferir(FPasta / "existente");
    }
    if (esquema.Unzip) {
      SCOPED_TRACE("unzip");
      const auto r = testes::ExtrairComUnzip(zip, senha, FPasta / "unzip");
      ASSERT_EQ(r.Codigo, 0) << r.Saida;
      Conferir(FPasta / "unzip");
    }
    {
      SCOPED_TRACE("7-Zip");
      const auto r = testes::ExtrairCom7z(zip, senha, FPasta / "7z");
      ASSERT_EQ(r.Codigo, 0) << r.Saida;
      // 7-Zip gives files and folders the recorded mode less the umask.
      const mode_t mascara = ::umask(022);
      ::umask(mascara);
      Conferir(FPasta / "7z", mascara);
    }
    {
      // libarchive's reader, as root: modes as recorded.
      SCOPED_TRACE("bsdtar");
      fs::create_directories(FPasta / "bsdtar");
      std::vector<std::string> comando = {"bsdtar", "-xf", zip, "-C", FPasta / "bsdtar"};
      if (!senha.empty()) comando.insert(comando.end(), {"--passphrase", senha});
      const auto r = ExecutarPrograma(comando);
      ASSERT_EQ(r.Codigo, 0) << r.Saida;
      Conferir(FPasta / "bsdtar");
    }
    if (esquema.Python) {
      const std::string saida = LerComPython(zip, senha);
      for (const auto& [nome, esperado] : FEsperado) {
        if (esperado.Pasta) continue;
        const std::string conteudo = testes::LerBytes(FPasta / ("origem/" + nome));
        char modo[16];
        std::snprintf(modo, sizeof modo, "0o%o", esperado.Modo);
        const std::string linha = nome + " " + modo + " " + conteudo;
        EXPECT_NE(saida.find(linha + "\n"), std::string::npos) << linha << "\n" << saida;
      }
    }
    for (const char* pasta : {"nossa", "existente", "unzip", "7z", "bsdtar"}) {
      std::error_code erro;
      if (fs::exists(FPasta / pasta))
        fs::permissions(FPasta / (std::string(pasta) + "/pasta"), fs::perms::owner_all, erro);
      fs::remove_all(FPasta / pasta, erro);
    }
  }
}

// An archive made at UTC−3 and added to at UTC: its entries are copied as
// stored, with their own MS-DOS time (a traditional entry written ahead of
// its CRC is checked against it) and their exact time.
TEST_F(MetadadosZip, EntradasCopiadasGuardamSuasHorasEmOutroFuso) {
  const TSenhaZip senha(SENHA, TCriptografiaZip::Tradicional);
  const std::string zip = Zip(senha);
  testes::GravarBytes(FPasta / "nova.txt", "nova");
  Ajustar(FPasta / "nova.txt", 0644, IMPAR);
  {
    TEscritorZip escritor(zip, senha);  // at UTC
    escritor.AdicionarArquivo(FPasta / "nova.txt", "nova.txt");
    escritor.Fechar();
  }
  FEsperado["nova.txt"] = {0644, IMPAR};
  const auto teste = ExecutarPrograma({"unzip", "-t", "-P", SENHA, zip});
  EXPECT_EQ(teste.Codigo, 0) << teste.Saida;
  RestaurarPasta({zip, SENHA, FPasta / "nossa", false});
  Conferir(FPasta / "nossa");
  fs::permissions(FPasta / "nossa/pasta", fs::perms::owner_all);
}

// A time the extended timestamp cannot hold (after 2106, before 1970) is
// left to the MS-DOS fields, as before: every reader gives their last day
// rather than a time read wrong.
TEST_F(MetadadosZip, HoraForaDoCampoExatoFicaNoFimDosCamposDos) {
  const std::string caminho = FPasta / "origem/2150.txt";
  testes::GravarBytes(caminho, "muito depois");
  Ajustar(caminho, 0644, ANO_2150);
  FEsperado = {{"2150.txt", {0644, ANO_2150}}};
  const std::string zip = Zip(TSenhaZip(""));
  TLeitorZip leitor(zip, "");
  ASSERT_EQ(leitor.Entradas().size(), 1u);
  EXPECT_FALSE(leitor.Entradas()[0].HoraExata);
  RestaurarPasta({zip, "", FPasta / "nossa", false});
  ASSERT_EQ(testes::ExtrairComUnzip(zip, "", FPasta / "unzip").Codigo, 0);
  ASSERT_EQ(testes::ExtrairCom7z(zip, "", FPasta / "7z").Codigo, 0);
  for (const char* pasta : {"nossa", "unzip", "7z"}) {
    SCOPED_TRACE(pasta);
    struct stat info {};
    ASSERT_EQ(::lstat((FPasta / (std::string(pasta) + "/2150.txt")).c_str(), &info), 0);
    EXPECT_GE(info.st_mtime, FIM_DOS);
    EXPECT_LT(info.st_mtime, ANO_2150);
  }
}

}  // namespace
}  // namespace velmarith
