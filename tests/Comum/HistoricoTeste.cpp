// The history writer: numbering, formats and concurrent jobs.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Comum/IniFile.h"
#include "Comum/untUtil.h"

namespace velmarith {
namespace {

using testes::GravarBytes;
using testes::TPastaTemporaria;

constexpr const char* TAREFA = "{9B1D0A2C-1111-4222-8333-444455556666}";

TEST(GerarHistorico, PrimeiraEntradaComChavesEFormatos) {
  TPastaTemporaria pasta;
  const std::string historico = pasta / "history.ini";
  const std::string copia = pasta / "Cópias de VENDAS/VENDAS LOJA.zip";
  std::filesystem::create_directories(pasta / "Cópias de VENDAS");
  GravarBytes(copia, std::string(1048576, 'x'));
  std::setlocale(LC_NUMERIC, "C");
  TvmUtil::GerarHistorico(TAREFA, copia, historico);

  const TIniFile ini(historico);
  const std::string secao = std::string(TAREFA) + "\\0";
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{secao});
  EXPECT_EQ(ini.ReadSection(secao), (std::vector<std::string>{"data_hora", "destino", "tamanho"}));
  EXPECT_TRUE(std::regex_match(ini.ReadString(secao, "data_hora", ""),
                               std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")));
  EXPECT_EQ(ini.ReadString(secao, "destino", ""), copia);
  EXPECT_EQ(ini.ReadString(secao, "tamanho", ""), "1 MB");

  TvmUtil::GerarHistorico(TAREFA, pasta / "sumiu.zip", historico);
  EXPECT_EQ(TIniFile(historico).ReadString(std::string(TAREFA) + "\\1", "tamanho", ""), "0 MB");
}

TEST(GerarHistorico, NumeroEAQuantidadeDeEntradasDaTarefa) {
  TPastaTemporaria pasta;
  const std::string historico = pasta / "history.ini";
  const std::string t = TAREFA;
  // \0 and \2 left (\1 removed by hand), one non-numeric entry, one of
  // another task whose name begins the same, one nested name.
  GravarBytes(historico, "[" + t + "\\0]\r\ndestino=a\r\n[" + t +
                             "\\2]\r\ndestino=antigo\r\n"
                             "[" +
                             t + "\\manual]\r\ndestino=m\r\n[" + t +
                             "X\\0]\r\ndestino=o\r\n"
                             "[" +
                             t + "\\0\\x]\r\ndestino=n\r\n");
  TvmUtil::GerarHistorico(t, "/novo", historico);
  // Three entries count (\0, \2, \manual): the number is 3.
  TIniFile ini(historico);
  EXPECT_EQ(ini.ReadString(t + "\\3", "destino", ""), "/novo");
  EXPECT_EQ(ini.ReadString(t + "\\2", "destino", ""), "antigo");
  // \1 removed by hand: the count (2) names an entry that exists; that record
  // of an earlier backup is kept and the next free number is taken.
  ini.EraseSections({t + "\\manual", t + "\\0\\x"});
  ini.EraseSection(t + "\\0");
  TvmUtil::GerarHistorico(t, "/outro", historico);  // \2 and \3 stand: count 2
  const TIniFile depois(historico);
  EXPECT_EQ(depois.ReadString(t + "\\2", "destino", ""), "antigo");
  EXPECT_EQ(depois.ReadString(t + "\\3", "destino", ""), "/novo");
  EXPECT_EQ(depois.ReadString(t + "\\4", "destino", ""), "/outro");
}

TEST(GerarHistorico, JobsSimultaneosGanhamNumerosProprios) {
  TPastaTemporaria pasta;
  const std::string historico = pasta / "history.ini";
  constexpr int THREADS = 8, POR_THREAD = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < POR_THREAD; ++i) {
        TvmUtil::GerarHistorico(TAREFA, "/copia/" + std::to_string(t) + "_" + std::to_string(i),
                                historico);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const TIniFile ini(historico);
  std::set<std::string> destinos;
  for (int n = 0; n < THREADS * POR_THREAD; ++n) {
    const std::string secao = std::string(TAREFA) + "\\" + std::to_string(n);
    ASSERT_EQ(ini.ReadSection(secao).size(), 3u) << secao;
    destinos.insert(ini.ReadString(secao, "destino", ""));
  }
  EXPECT_EQ(destinos.size(), static_cast<size_t>(THREADS * POR_THREAD));
}

// A history of 100,000 entries of 20 tasks, with what hand edits and
// crashes leave: a byte-order mark, LF-only lines, a last line cut short.
std::string HistoricoGrande() {
  std::string bytes = "\xEF\xBB\xBF";
  for (int i = 0; i < 100000; ++i) {
    char secao[64];
    std::snprintf(secao, sizeof secao, "[{%08X-1111-4222-8333-444455556666}\\%d]", i % 20, i / 20);
    bytes += secao;
    bytes += i % 2 ? "\r\n" : "\n";
    bytes += "data_hora=14/12/2026 23:30:00\r\ndestino=/srv/copias/x" + std::to_string(i) +
             ".zip\r\ntamanho=1 MB\r\n";
  }
  bytes += "[{00000007-1111-4222-8333-444455556666}\\5000]\r\ndestino=/srv/cor";  // cut by a crash
  return bytes;
}

TEST(GerarHistorico, HistoricoGrandeSoRecebeAEntradaNoFim) {
  TPastaTemporaria pasta;
  const std::string historico = pasta / "history.ini";
  const std::string bytes = HistoricoGrande();
  GravarBytes(historico, bytes);

  TvmUtil::GerarHistorico("{00000007-1111-4222-8333-444455556666}", "/srv/copias/nova.zip",
                          historico);
  const std::string depois = testes::LerBytes(historico);
  ASSERT_TRUE(depois.starts_with(bytes)) << "the file is only appended to";
  EXPECT_TRUE(depois.substr(bytes.size())
                  .starts_with("\r\n[{00000007-1111-4222-8333-444455556666}\\5001]\r\n"))
      << "5,000 whole entries and the cut one counted; the cut line ended first";
  const TIniFile ini(historico);
  EXPECT_EQ(ini.ReadSections().size(), 100002u);
  EXPECT_EQ(ini.ReadString("{00000000-1111-4222-8333-444455556666}\\0", "destino", ""),
            "/srv/copias/x0.zip")
      << "the first section, after the byte-order mark";
  EXPECT_EQ(ini.ReadString("{00000007-1111-4222-8333-444455556666}\\5001", "destino", ""),
            "/srv/copias/nova.zip");
}

// A key noted on entries of that large history, streamed through a new
// file: every entry and key stays as a reader reads it, the key lands in
// its entry only (one at the end, one in the middle, one whose key is
// there already), an entry that is not there leaves the file as it was.
TEST(AnotarHistorico, HistoricoGrandeGuardaTodasAsEntradas) {
  TPastaTemporaria pasta;
  const std::string historico = pasta / "history.ini";
  GravarBytes(historico, HistoricoGrande());
  const std::string tarefa = "{00000007-1111-4222-8333-444455556666}";
  const std::string nova = TvmUtil::GerarHistorico(tarefa, "/srv/copias/nova.zip", historico);
  const std::string antes = testes::LerBytes(historico);
  TvmUtil::AnotarHistorico(tarefa + "\\99999", "destino_remoto", "sftp://nada/x", historico);
  EXPECT_TRUE(testes::LerBytes(historico) == antes) << "no such entry: the file as it was";

  TvmUtil::AnotarHistorico(nova, "destino_remoto", "sftp://copias/Cópia nova.zip", historico);
  TvmUtil::AnotarHistorico("{0000000C-1111-4222-8333-444455556666}\\2500", "atraso", "3 min",
                           historico);
  TvmUtil::AnotarHistorico("{0000000C-1111-4222-8333-444455556666}\\2500", "atraso", "4 min",
                           historico);
  EXPECT_TRUE(testes::LerBytes(historico).starts_with("\xEF\xBB\xBF[")) << "the mark stays";
  const TIniFile ini(historico);
  const auto secoes = ini.ReadSections();
  ASSERT_EQ(secoes.size(), 100002u);
  for (int i = 0; i < 100000; ++i) {
    char secao[64];
    std::snprintf(secao, sizeof secao, "{%08X-1111-4222-8333-444455556666}\\%d", i % 20, i / 20);
    ASSERT_EQ(secoes[static_cast<size_t>(i)], secao);
    ASSERT_EQ(ini.ReadString(secao, "destino", ""), "/srv/copias/x" + std::to_string(i) + ".zip");
    ASSERT_EQ(ini.ReadSection(secao).size(),
              std::string(secao) == "{0000000C-1111-4222-8333-444455556666}\\2500" ? 4u : 3u)
        << secao;
  }
  EXPECT_EQ(ini.ReadString("{0000000C-1111-4222-8333-444455556666}\\2500", "atraso", ""), "4 min");
  EXPECT_EQ(ini.ReadString(nova, "destino_remoto", ""), "sftp://copias/Cópia nova.zip");
  EXPECT_EQ(ini.ReadString(nova, "destino", ""), "/srv/copias/nova.zip");
  EXPECT_EQ(ini.ReadString(tarefa + "\\5000", "destino", ""), "/srv/cor");

  // The newest entry of a task, read out of the large file.
  const auto ultima = TvmUtil::UltimaEntradaHistorico(historico, tarefa);
  ASSERT_GE(ultima.size(), 4u);
  EXPECT_EQ(ultima[1], (std::pair<std::string, std::string>{"destino", "/srv/copias/nova.zip"}));
  EXPECT_EQ(ultima.back(), (std::pair<std::string, std::string>{"destino_remoto",
                                                                "sftp://copias/Cópia nova.zip"}));
  EXPECT_TRUE(TvmUtil::UltimaEntradaHistorico(historico, "{00000099-0000}").empty());
  EXPECT_TRUE(TvmUtil::UltimaEntradaHistorico(pasta / "nenhum.ini", tarefa).empty());
}

// Found by fuzz_Historico: the file ends in the header "[Tarefa\\1 \r",
// without "]" or a line break. The INI reader drops the CR and reads the
// section Tarefa\\1; the count of entries kept it and took the number 1
// again, so the new entry was read as the old one.
TEST(GerarHistorico, CabecalhoSemFechoComCrNoFimConta) {
  static const char bytes[] =
      "[TareMB\r\n"
      "verificacao=Arra[Tarefa\\1 entio\\_lofa\\0]\r\n"
      "\x00\x00"
      "a \x00\x03+Tra=14\xff\xff\xff/1opias/Tarefa_40522428\xaezip\r\n"
      "t\x97"
      "atanho=~,,5 MB\r\n"
      "verificacao=Arra[Tarefa\\1 entio\\_lora=\xcf\xca\xd0\xce\xcd\xd0\xcd\xc2"
      "15/12:0as\r\n"
      "[Tarefa\\1 \r";
  TPastaTemporaria pasta;
  const std::string historico = pasta / "history.ini";
  GravarBytes(historico, std::string(bytes, sizeof bytes - 1));
  ASSERT_EQ(TIniFile(historico).ReadSubSections("Tarefa").back(), "Tarefa\\1");
  const std::string entrada = TvmUtil::GerarHistorico("Tarefa", "/nova", historico);
  EXPECT_EQ(entrada, "Tarefa\\2");
  EXPECT_EQ(TIniFile(historico).ReadString(entrada, "destino", ""), "/nova");
}

}  // namespace
}  // namespace velmarith
