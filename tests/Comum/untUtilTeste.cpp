// TvmUtil's file, size, naming and validation routines on real folders.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "Apoio/PastaTemporaria.h"
#include "Comum/IniFile.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::GravarBytes;
using testes::TPastaTemporaria;

// Each case pins a decimal half rounding away from zero on both signs, even when its binary form
// lies just below the half, as with 2.675 and 1.005. A negative count of places rounds left of the
// point, so 1234.5 at -1 gives 1230, while 0.4999 at 0 still gives 0.
TEST(Arredondar, MetadesSeAfastamDoZeroAposOsQuinzeDigitos) {
  struct Caso {
    long double valor;
    int casas;
    long double esperado;
  };
  const Caso casos[] = {{2.675L, 2, 2.68L}, {-2.5L, 0, -3.0L},   {1.005L, 2, 1.01L},
                        {1.18L, 2, 1.18L},  {0.4999L, 0, 0.0L},  {1234.5L, -1, 1230.0L},
                        {2.5L, 0, 3.0L},    {-1.005L, 2, -1.01L}};
  for (const auto& caso : casos) {
    // The values are compared as double within 1e-12, and a failure prints the input value and the
    // number of places.
    EXPECT_NEAR(static_cast<double>(TvmUtil::Arredondar(caso.valor, caso.casas)),
                static_cast<double>(caso.esperado), 1e-12)
        << static_cast<double>(caso.valor) << " / " << caso.casas;
  }
}

TEST(Tamanho, TextoDeTamanhoDeArquivosEPastas) {
  TPastaTemporaria pasta;
  // 1048576 bytes is exactly 2^20, and the text for it is "1 MB": MB here means 2^20 bytes, and a
  // whole value drops its decimals.
  GravarBytes(pasta / "mega", std::string(1048576, 'x'));
  fs::create_directories(pasta / "arvore/sub");
  fs::create_directories(pasta / "arvore/.oculta");
  GravarBytes(pasta / "arvore/a", std::string(1048576, 'a'));
  GravarBytes(pasta / "arvore/sub/b", std::string(524288, 'b'));
  GravarBytes(pasta / "arvore/.oculta/c", std::string(1000000, 'c'));   // not counted
  GravarBytes(pasta / "arvore/.arquivo_oculto", std::string(10, 'd'));  // counted
  GravarBytes(pasta / "quebrado", std::string(1234567, 'q'));

  // The text follows LC_NUMERIC, so the C locale fixes the decimal point as '.' for the
  // expectations below.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(TvmUtil::TamanhoArquivoDiretorio(pasta / "mega"), "1 MB");
  // The tree sums a (1048576), sub/b (524288) and .arquivo_oculto (10) to 1572874 bytes, about
  // 1.50001 MB, shown as "1.5 MB". The hidden folder .oculta is skipped.
  EXPECT_EQ(TvmUtil::TamanhoArquivoDiretorio(pasta / "arvore"), "1.5 MB");
  // 1234567 / 1048576 = 1.1773..., which is rounded to two decimals as "1.18".
  EXPECT_EQ(TvmUtil::TamanhoArquivoDiretorio(pasta / "quebrado"), "1.18 MB");
  // A missing path gives "0 MB" rather than an error.
  EXPECT_EQ(TvmUtil::TamanhoArquivoDiretorio(pasta / "nao_existe"), "0 MB");
  // This gives the same byte total as the text above, 1572874, as a number.
  EXPECT_EQ(TvmUtil::TamanhoDiretorio(pasta / "arvore"), 1048576 + 524288 + 10);
  // The wildcard takes only the files directly inside arvore, a and the dot file, so 1048586; the
  // subfolder sub is not entered.
  EXPECT_EQ(TvmUtil::TamanhoArquivo(pasta / "arvore/*"), 1048576 + 10);
  // A pattern that matches nothing sums to 0.
  EXPECT_EQ(TvmUtil::TamanhoArquivo(pasta / "nada*"), 0);
  // Links in a folder: one to a file counts that file; one to a folder is
  // not followed; a broken one counts nothing.
  fs::create_directories(pasta / "ligacoes");
  fs::create_symlink(pasta / "mega", pasta / "ligacoes/arquivo");
  fs::create_directory_symlink(pasta / "arvore", pasta / "ligacoes/pasta");
  fs::create_symlink(pasta / "nao_existe", pasta / "ligacoes/quebrada");
  // Of the three links, only the file link adds bytes, 1048576 from mega.
  EXPECT_EQ(TvmUtil::TamanhoDiretorio(pasta / "ligacoes"), 1048576);
}

TEST(Tamanho, ArquivoAcimaDe2GiBNaoFicaNegativo) {
  TPastaTemporaria pasta;
  { std::ofstream esparso(pasta / "grande.sql", std::ios::binary); }
  // 3e9 is above 2^31-1, so the size must be carried in a 64-bit value to stay positive.
  fs::resize_file(pasta / "grande.sql", 3'000'000'000ULL);  // sparse: costs no disk
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(TvmUtil::TamanhoArquivo(pasta / "grande.sql"), 3'000'000'000LL);
  // 3000000000 / 1048576 = 2861.0229..., shown as "2861.02".
  EXPECT_EQ(TvmUtil::TamanhoArquivoDiretorio(pasta / "grande.sql"), "2861.02 MB");
}

TEST(Tamanho, SeparadorDecimalRegional) {
  TPastaTemporaria pasta;
  GravarBytes(pasta / "a", std::string(1572864, 'x'));
  // Either locale uses a comma as decimal separator; when neither is installed, the test is
  // skipped instead of failing.
  if (std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  }
  // 1572864 bytes is exactly 1.5 MB, so the separator is the only thing that differs from the
  // C-locale text.
  EXPECT_EQ(TvmUtil::TamanhoArquivoDiretorio(pasta / "a"), "1,5 MB");
  // The locale is process-wide, so it is set back to C for the tests that run later.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(ContarArquivos, PadraoComPrefixoSufixoEExtensao) {
  TPastaTemporaria pasta;
  for (const char* nome : {"VENDAS_erp_20180814_233005.zip", "VENDAS_erp_20180815_233005.zip",
                           "VENDAS.zip", "VENDAS_LOJA_erp_1.zip", "OUTRA.zip", "VENDAS_x.sql"}) {
    GravarBytes(pasta / nome, "x");
  }
  struct Caso {
    const char* extensao;
    const char* prefixo;
    int esperado;
  };
  // Leading dots on the extension are ignored, so "zip", ".zip" and "..zip" all count the same
  // four VENDAS archives, and OUTRA.zip is excluded by the prefix. An empty extension also takes
  // VENDAS_x.sql, giving 5.
  const Caso casos[] = {{"zip", "VENDAS", 4}, {".zip", "VENDAS", 4}, {"..zip", "VENDAS", 4},
                        {"sql", "VENDAS", 1}, {"zip", "NADA", 0},    {"", "VENDAS", 5}};
  for (const auto& caso : casos) {
    // primeiro is seeded so the checks can show it is left alone when nothing matches, and set to
    // a name starting with the prefix otherwise.
    std::string primeiro = "inalterado";
    EXPECT_EQ(TvmUtil::ContarArquivos(pasta.Caminho(), caso.extensao, primeiro, caso.prefixo, ""),
              caso.esperado)
        << caso.extensao << " " << caso.prefixo;
    if (caso.esperado == 0)
      EXPECT_EQ(primeiro, "inalterado");
    else
      EXPECT_TRUE(primeiro.starts_with(caso.prefixo));
  }
  std::string primeiro;
  // Every entry, "." and ".." included.
  EXPECT_EQ(TvmUtil::ContarArquivos(pasta.Caminho(), "", primeiro, "", ""), 8);
  // Characters of a task name are literal, not wildcards.
  GravarBytes(pasta / "A[1].zip", "x");
  GravarBytes(pasta / "A1.zip", "x");
  // With a glob class, "A[1]" would also match A1.zip; the count of 1 shows the brackets are
  // matched literally.
  EXPECT_EQ(TvmUtil::ContarArquivos(pasta.Caminho(), "zip", primeiro, "A[1]", ""), 1);
}

TEST(DeletarArquivosDiretorio, EsvaziaAPastaEMantemNa) {
  TPastaTemporaria pasta;
  fs::create_directories(pasta / "trabalho/a/b");
  GravarBytes(pasta / "trabalho/x.sql", "1");
  GravarBytes(pasta / "trabalho/a/b/y", "2");
  // The link points at the temporary folder that holds trabalho itself, so following it would
  // delete everything the test owns.
  fs::create_directory_symlink(pasta.Caminho(), pasta / "trabalho/elo");  // not followed
  TvmUtil::DeletarArquivosDiretorio(pasta / "trabalho");
  EXPECT_TRUE(fs::is_directory(pasta / "trabalho"));
  EXPECT_TRUE(fs::is_empty(pasta / "trabalho"));
  EXPECT_TRUE(fs::exists(pasta.Caminho())) << "the link's target survives";
}

TEST(DeletarArquivosDiretorio, PastaAusenteFalhaComAMensagemDoSistema) {
  TPastaTemporaria pasta;
  try {
    TvmUtil::DeletarArquivosDiretorio(pasta / "nao_existe");
    FAIL();
  } catch (const EInOutError& erro) {
    // The exception carries the system's text for a missing path.
    EXPECT_STREQ(erro.what(), "The specified path was not found");
  }
}

TEST(CopiarDeletar, CopiaArvoreParaDentroDoDestino) {
  TPastaTemporaria pasta;
  fs::create_directories(pasta / "origem/sub");
  GravarBytes(pasta / "origem/sub/a", "1");
  fs::create_directories(pasta / "destino");
  std::string final;
  // The source folder is copied as a subfolder of the destination, and final receives that new
  // path.
  EXPECT_TRUE(TvmUtil::Copiar(pasta / "origem", pasta / "destino", final));
  EXPECT_EQ(final, pasta / "destino/origem");
  EXPECT_TRUE(fs::exists(pasta / "destino/origem/sub/a"));
  EXPECT_FALSE(TvmUtil::Copiar(pasta / "nao_existe", pasta / "destino", final));
  EXPECT_TRUE(TvmUtil::Deletar(pasta / "destino/origem"));
  EXPECT_FALSE(fs::exists(pasta / "destino/origem"));
  // Deleting a path that is already gone reports false.
  EXPECT_FALSE(TvmUtil::Deletar(pasta / "destino/origem"));
}

TEST(Tarefas, GuidNovoNoFormatoEsperado) {
  std::set<std::string> vistos;
  // The pattern requires upper-case hex in braces, version digit 4 and a variant digit of 8, 9, A
  // or B, the random-UUID layout.
  const std::regex formato(
      R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
  // 200 draws must all match the pattern and all be distinct; ASSERT stops at the first failure.
  for (int i = 0; i < 200; ++i) {
    const std::string guid = TvmUtil::CreateGuid();
    ASSERT_TRUE(std::regex_match(guid, formato)) << guid;
    ASSERT_TRUE(vistos.insert(guid).second);
  }
}

TEST(Tarefas, NomeDuplicadoSoEmOutraSecao) {
  TPastaTemporaria pasta;
  const std::string arquivo = pasta / "tarefas.ini";
  TIniFile ini(arquivo);
  ini.WriteString("{A}", "nome_tarefa", "VENDAS");
  ini.WriteString("{B}", "nome_tarefa", "COMPRAS");
  // A name found only in the checked task's own section is not a duplicate, and "vendas" under {C}
  // passes, so names are compared case-sensitively.
  EXPECT_NO_THROW(TvmUtil::ValidarNomeTarefaDuplicado("{A}", "VENDAS", arquivo));
  EXPECT_NO_THROW(TvmUtil::ValidarNomeTarefaDuplicado("{C}", "vendas", arquivo));
  try {
    TvmUtil::ValidarNomeTarefaDuplicado("{B}", "VENDAS", arquivo);
    FAIL();
  } catch (const EvmErro& erro) {
    EXPECT_STREQ(erro.what(), "Nome para a tarefa ja utilizado");
  }
  // A missing tasks file has no names to clash with, so it does not throw.
  EXPECT_NO_THROW(TvmUtil::ValidarNomeTarefaDuplicado("{A}", "X", pasta / "ausente.ini"));
}

TEST(Tarefas, HoraDeBackupMudaSoMeiaNoiteEMeioDia) {
  // Only the exact texts "00:00" and "12:00" move one minute ahead; "0:00" is kept, so the match
  // is on the whole string.
  EXPECT_EQ(TvmUtil::ValidarHoraBackup("00:00"), "00:01");
  EXPECT_EQ(TvmUtil::ValidarHoraBackup("12:00"), "12:01");
  EXPECT_EQ(TvmUtil::ValidarHoraBackup("23:30"), "23:30");
  EXPECT_EQ(TvmUtil::ValidarHoraBackup("0:00"), "0:00");
}

TEST(Tarefas, DiretorioTemporarioTerminaComBarra) {
  // The old TMPDIR is saved so it can be restored; when it was unset, it stays unset after the
  // test.
  const std::string anterior = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", "/var/tmp", 1);
  // A trailing slash is appended to TMPDIR, and without TMPDIR the result falls back to /tmp/.
  EXPECT_EQ(TvmUtil::BuscarDiretorioTemporario(), "/var/tmp/");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TvmUtil::BuscarDiretorioTemporario(), "/tmp/");
  if (!anterior.empty()) ::setenv("TMPDIR", anterior.c_str(), 1);
}

}  // namespace
}  // namespace velmarith
