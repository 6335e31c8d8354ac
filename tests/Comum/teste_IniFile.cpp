// The INI layer against real files: bytes on disk, reading rules, errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Apoio/PastaTemporaria.h"
#include "Erros.h"
#include "IniFile.h"

namespace velmarith {
namespace {

using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

// FPasta is declared before FArquivo and members are built in declaration order, so the folder
// exists before its path is taken; each test gets its own folder.
class IniFileTeste : public ::testing::Test {
protected:
  TPastaTemporaria FPasta;
  std::string FArquivo = FPasta / "tarefas.ini";
};

TEST_F(IniFileTeste, GravaWindows1252ComCrlfNaOrdemEAcrescentaSecaoNoFim) {
  TIniFile ini(FArquivo);
  ini.WriteString("{A}", "tipo", "Banco de dados");
  ini.WriteString("{A}", "compactar", "Não");
  ini.WriteString("{B}", "tipo", "Arquivo");
  // A new key goes to the end of its own section, even though section {B} was written after {A}.
  ini.WriteString("{A}", "manter", "3");        // new key: end of its section
  // Sections and keys match case-insensitively. The existing line stays in place but is rewritten
  // with the spelling given now ("COMPACTAR").
  ini.WriteString("{a}", "COMPACTAR", "Sim");   // existing key, other case: in place
  EXPECT_EQ(LerBytes(FArquivo),
            "[{A}]\r\ntipo=Banco de dados\r\nCOMPACTAR=Sim\r\nmanter=3\r\n"
            "[{B}]\r\ntipo=Arquivo\r\n");
  ini.WriteString("{B}", "compactar", "Não");
  EXPECT_NE(LerBytes(FArquivo).find("compactar=N\xE3o\r\n"), std::string::npos)
      << "\"Não\" is one byte 0xE3 on disk";
}

// The input mixes LF and CRLF. Values are trimmed, one matching pair of double or single quotes is
// stripped, and a lone opening quote is kept. The 0xE3 byte is read back as "Não".
TEST_F(IniFileTeste, LeConformeAsRegrasDeNomesEValores) {
  GravarBytes(FArquivo,
              "[Secao]\n"
              "chave1 =  valor com brancos  \n"
              "aspas=\"  entre aspas \"\n"
              "simples='x'\n"
              "so_uma=\"abc\n"
              "duas=\"\"a\"\"\r\n"
              "vazio=\n"
              "acento=N\xE3o\n"
              "porta=0x1F\n"
              "porta_dolar=$10\n"
              "negativo=-5\n"
              "lixo=12abc\n"
              "[outra]\r\n"
              "chave1=outra\r\n");
  const TIniFile ini(FArquivo);
  struct Caso {
    const char* secao;
    const char* chave;
    const char* esperado;
  };
  // An empty value ("vazio") returns "", not the default; the default comes back only when the key
  // or the section is absent.
  const Caso casos[] = {
      {"secao", "CHAVE1", "valor com brancos"}, {"Secao", "aspas", "  entre aspas "},
      {"Secao", "simples", "x"},                {"Secao", "so_uma", "\"abc"},
      {"Secao", "duas", "\"a\""},                {"Secao", "vazio", ""},
      {"Secao", "acento", "Não"},               {"OUTRA", "chave1", "outra"},
      {"Secao", "ausente", "padrão"},           {"Ausente", "chave1", "padrão"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(ini.ReadString(caso.secao, caso.chave, "padrão"), caso.esperado)
        << caso.secao << "/" << caso.chave;
  }
  // ReadInteger takes "0x" and "$" hex prefixes (0x1F is 31, $10 is 16) and negative numbers.
  // Trailing junk or an empty value gives the default.
  EXPECT_EQ(ini.ReadInteger("Secao", "porta", 3306), 31);
  EXPECT_EQ(ini.ReadInteger("Secao", "porta_dolar", 3306), 16);
  EXPECT_EQ(ini.ReadInteger("Secao", "negativo", 0), -5);
  EXPECT_EQ(ini.ReadInteger("Secao", "lixo", 3306), 3306);
  EXPECT_EQ(ini.ReadInteger("Secao", "vazio", 3306), 3306);
  // Sections come back with the file's spelling and in file order, even when looked up in another
  // case.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Secao", "outra"}));
  EXPECT_EQ(ini.ReadSection("secao").front(), "chave1");
}

TEST_F(IniFileTeste, ArquivoAusenteDaOPadraoENenhumaSecao) {
  const TIniFile ini(FPasta / "nao_existe.ini");
  EXPECT_EQ(ini.ReadString("DADOS", "identificacao", "x"), "x");
  EXPECT_TRUE(ini.ReadSections().empty());
  // Reading a missing file must not create it.
  EXPECT_FALSE(std::ifstream(FPasta / "nao_existe.ini").good()) << "reading creates no file";
}

TEST_F(IniFileTeste, ValorLongoVoltaInteiro) {
  const std::string longo(10000, 'x');
  TIniFile(FArquivo).WriteString("S", "origem", longo);
  EXPECT_EQ(TIniFile(FArquivo).ReadString("S", "origem", ""), longo);
}

// The writer quotes values that the reader's trimming or quote stripping would alter, so each one
// reads back byte for byte.
TEST_F(IniFileTeste, ValoresQueOLeitorAlterariaVoltamIguais) {
  TIniFile ini(FArquivo);
  const std::string valores[] = {"\"a|b\"|\"c\"", " com brancos ", "'simples'", "\"", "sem nada"};
  for (size_t i = 0; i < std::size(valores); ++i) ini.WriteString("S", "k" + std::to_string(i), valores[i]);
  const TIniFile lido(FArquivo);
  for (size_t i = 0; i < std::size(valores); ++i) {
    EXPECT_EQ(lido.ReadString("S", "k" + std::to_string(i), "?"), valores[i]);
  }
  // Example: "a|b"|"c" begins and ends with a quote, so it is wrapped in one more pair, which the
  // reader strips again.
  EXPECT_NE(LerBytes(FArquivo).find("k0=\"\"a|b\"|\"c\"\"\r\n"), std::string::npos);
  EXPECT_NE(LerBytes(FArquivo).find("k4=sem nada\r\n"), std::string::npos) << "plain values stay bare";
}

// ReadSubSections("{G}") matches sections named "{G}\" plus more, case-insensitively, in file
// order; "{G}X" lacks the backslash and is not matched. EraseSections removes each matched section
// with its keys.
TEST_F(IniFileTeste, ApagaSecaoESubsecoesSaoListadasEmOrdem) {
  TIniFile ini(FArquivo);
  ini.WriteString("{G}\\0", "destino", "a");
  ini.WriteString("{OUTRA}\\0", "destino", "b");
  ini.WriteString("{g}\\1", "destino", "c");
  ini.WriteString("{G}X", "destino", "d");
  EXPECT_EQ(ini.ReadSubSections("{G}"), (std::vector<std::string>{"{G}\\0", "{g}\\1"}));
  ini.EraseSections(ini.ReadSubSections("{G}"));
  EXPECT_EQ(TIniFile(FArquivo).ReadSections(), (std::vector<std::string>{"{OUTRA}\\0", "{G}X"}));
  EXPECT_EQ(LerBytes(FArquivo), "[{OUTRA}\\0]\r\ndestino=b\r\n[{G}X]\r\ndestino=d\r\n");
}

// Comments and blank lines survive a write. The new key goes after the section's last key line,
// before the blank line.
TEST_F(IniFileTeste, ComentariosELinhasAlheiasSaoPreservados) {
  GravarBytes(FArquivo, "; comentario\r\n[S]\r\n; outro\r\na=1\r\n\r\n[T]\r\nb=2\r\n");
  TIniFile(FArquivo).WriteString("S", "c", "3");
  EXPECT_EQ(LerBytes(FArquivo), "; comentario\r\n[S]\r\n; outro\r\na=1\r\nc=3\r\n\r\n[T]\r\nb=2\r\n");
}

// The expected text joins FPasta.Caminho() straight onto "sem_pasta", so Caminho() must end with a
// separator.
TEST_F(IniFileTeste, EscritaRecusadaInformaOCaminhoCompleto) {
  TIniFile ini(FPasta / "sem_pasta/tarefas.ini");
  try {
    ini.WriteString("S", "a", "1");
    FAIL() << "write into a missing folder must fail";
  } catch (const EvmErro& erro) {
    EXPECT_EQ(std::string(erro.what()), "Unable to write to " + FPasta.Caminho() + "sem_pasta/tarefas.ini");
  }
}

// A value holding a newline would add a key of its own ("b=injetada"). It is refused with EvmErro
// before anything is written.
TEST_F(IniFileTeste, QuebraDeLinhaNoValorERecusadaSemTocarNoArquivo) {
  TIniFile ini(FArquivo);
  ini.WriteString("S", "a", "1");
  EXPECT_THROW(ini.WriteString("S", "b", "linha1\nb=injetada"), EvmErro);
  EXPECT_EQ(LerBytes(FArquivo), "[S]\r\na=1\r\n");
}

// Writing must keep the mode set with chmod (0640) and leave exactly one entry in the folder, so
// no temporary file stays behind.
TEST_F(IniFileTeste, GravacaoConservaPermissoesENaoDeixaTemporarios) {
  TIniFile ini(FArquivo);
  ini.WriteString("S", "a", "1");
  std::filesystem::permissions(FArquivo, std::filesystem::perms(0640));
  ini.WriteStrings("S", {{"b", "2"}, {"c", "3"}});
  EXPECT_EQ(std::filesystem::status(FArquivo).permissions(), std::filesystem::perms(0640));
  int arquivos = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FPasta.Caminho())) ++arquivos;
  EXPECT_EQ(arquivos, 1);
}

// Each write starts from the file as it is now, so the second object's write keeps the "a" the
// first object added after its snapshot was taken.
TEST_F(IniFileTeste, EscritaPartePeloArquivoAtualNaoPeloInstantaneo) {
  TIniFile primeiro(FArquivo);
  TIniFile segundo(FArquivo);
  primeiro.WriteString("S", "a", "1");
  segundo.WriteString("S", "b", "2");  // its snapshot predates "a"
  const TIniFile lido(FArquivo);
  EXPECT_EQ(lido.ReadString("S", "a", ""), "1");
  EXPECT_EQ(lido.ReadString("S", "b", ""), "2");
}

}  // namespace
}  // namespace velmarith
