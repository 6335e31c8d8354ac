// Texts kept in gzip form: gzip itself reads what we write, we read what
// gzip writes, and damaged or oversized data is refused.
#include <gtest/gtest.h>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Zip/TextoCompactado.h"

namespace velmarith {
namespace {

using testes::ExecutarProgramaSeparado;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;

// Builds the same text on every call: a header line, then 5000 lines that differ only in a few
// numbers, so it shrinks well under deflate.
std::string Indice() {
  std::string s = "velmarith-manifesto 1\n";
  for (int i = 0; i < 5000; ++i)
    s += "f\t" + std::to_string(i * 37) + "\t1765000000123456789\t1765000000\t" +
         std::to_string(900000 + i) + "\t2049\t644\tT_1.zip\tdocs/arquivo " + std::to_string(i) +
         "\n";
  return s;
}

TEST(TextoCompactado, IdaEVoltaComGzipComoLeitorIndependente) {
  TPastaTemporaria pasta;
  // Empty, one byte and a large text, so the fixed header and trailer are covered too.
  for (const std::string& texto : {std::string(), std::string("a"), Indice()}) {
    const std::string gz = CompactarGzip(texto);
    EXPECT_TRUE(EhGzip(gz));
    // Deflated size under a quarter of the input plus 30 bytes of framing; for the empty text that
    // leaves 30 bytes.
    EXPECT_LT(gz.size(), texto.size() / 4 + 30);
    GravarBytes(pasta / "t.gz", gz);
    const auto r = ExecutarProgramaSeparado({"gzip", "-dc", pasta / "t.gz"});
    ASSERT_EQ(r.Codigo, 0) << r.Erro;
    // EXPECT_TRUE keeps a failure from printing both large strings.
    EXPECT_TRUE(r.Saida == texto);
    // The maximum equals the exact size, so a limit that is just met is accepted.
    EXPECT_EQ(DescompactarGzip(gz, texto.size()), texto);
  }
  GravarBytes(pasta / "g", Indice());
  // gzip -f replaces g with g.gz, which the next line reads.
  ASSERT_EQ(ExecutarProgramaSeparado({"gzip", "-9", "-f", pasta / "g"}).Codigo, 0);
  EXPECT_EQ(DescompactarGzip(LerBytes(pasta / "g.gz"), 1 << 30), Indice());
}

TEST(TextoCompactado, DadosDanificadosOuGrandesDemaisRecusados) {
  const std::string gz = CompactarGzip(Indice());
  std::string trocado = gz;
  trocado[gz.size() / 2] ^= 0x55;
  // The faked size stays below the 1u << 31 maximum, so only its disagreement with the data can
  // refuse it.
  std::string tamanhoFalso = gz;
  tamanhoFalso[gz.size() - 1] = '\x7f';  // the trailer's size: about 2 GiB
  const struct {
    const char* nome;
    std::string bytes;
    size_t maximo;
  } casos[] = {
      {"vazio", "", 100},
      {"não é gzip", Indice(), 1 << 30},
      {"cortado", gz.substr(0, gz.size() - 9), 1 << 30},
      {"byte trocado", trocado, 1 << 30},
      {"dados depois do fim", gz + "x", 1 << 30},
      {"maior que o máximo", gz, Indice().size() - 1},
      {"tamanho do trailer falso", tamanhoFalso, 1u << 31},
  };
  for (const auto& caso : casos)
    EXPECT_FALSE(DescompactarGzip(caso.bytes, caso.maximo)) << caso.nome;
}

}  // namespace
}  // namespace velmarith
