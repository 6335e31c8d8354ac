// The parallel deflater: what it keeps, in memory or in the overflow file,
// inflates back to the file, and its store decision is exact.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "Apoio/PastaTemporaria.h"
#include "CompactacaoDeflate.h"

namespace velmarith {
namespace {

using testes::GravarBytes;
using testes::TPastaTemporaria;

// Fills ATamanho bytes from a Mersenne Twister seeded with ASemente, so the data is incompressible
// yet the same on every run.
std::string Aleatorio(size_t ATamanho, unsigned ASemente) {
  std::mt19937 gerador(ASemente);
  std::string s(ATamanho, '\0');
  for (auto& c : s) c = static_cast<char>(gerador());
  return s;
}

// Appends numbered lines until ATamanho is reached, then cuts the last line short; the repeated
// words make the result compress well.
std::string Texto(size_t ATamanho) {
  std::string s;
  for (int i = 0; s.size() < ATamanho; ++i)
    s += "linha " + std::to_string(i) + " do relatório de vendas;\n";
  s.resize(ATamanho);
  return s;
}

// Inflates a raw deflate stream (negative window bits: no zlib header or trailer) into a buffer of
// exactly ATamanho bytes; Z_STREAM_END shows the stream ended inside that room.
std::string Inflar(const std::string& ADeflate, size_t ATamanho) {
  std::string saida(ATamanho, '\0');
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ADeflate.data()));
  z.avail_in = static_cast<uInt>(ADeflate.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  int r = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  EXPECT_EQ(r, Z_STREAM_END);
  return saida;
}

TEST(CompactacaoDeflate, DadosGuardadosVoltamAoOriginalEArmazenarEhExato) {
  struct TCaso {
    const char* Nome;
    std::string Conteudo;
    bool Armazenar;
  };
  // The last case starts incompressible (probed, output dropped) and then
  // shrinks: it must be deflated again and kept.
  const TCaso casos[] = {
      {"texto.txt", Texto(3 << 20), false},
      {"aleatorio.bin", Aleatorio(6 << 20, 1), true},
      {"vazio.txt", "", true},
      {"um.txt", "x", true},
      {"misto.bin", Aleatorio(5 << 20, 2) + std::string(40 << 20, 'a'), false},
  };
  // Each budget, large, small and zero, runs the same five files, so every result must come out
  // the same whatever the budget.
  for (uint64_t orcamento : {uint64_t{256} << 20, uint64_t{1} << 20, uint64_t{0}}) {
    SCOPED_TRACE("orcamento " + std::to_string(orcamento));
    TPastaTemporaria pasta;
    std::vector<std::string> caminhos;
    std::vector<uint64_t> tamanhos;
    for (const auto& c : casos) {
      GravarBytes(pasta / c.Nome, c.Conteudo);
      caminhos.push_back(pasta / c.Nome);
      tamanhos.push_back(c.Conteudo.size());
    }
    TCompactacaoDeflate compactacao(pasta.Caminho(), orcamento);
    auto resultados = compactacao.Executar(caminhos, tamanhos);
    // One result per path, in the order the paths were given, since results are matched to cases
    // by index.
    ASSERT_EQ(resultados.size(), std::size(casos));
    for (size_t i = 0; i < std::size(casos); ++i) {
      SCOPED_TRACE(casos[i].Nome);
      const auto& r = resultados[i];
      EXPECT_TRUE(r.Erro.empty());
      EXPECT_EQ(r.Armazenar, casos[i].Armazenar);
      EXPECT_EQ(r.TamanhoOriginal, casos[i].Conteudo.size());
      // The CRC of the whole original is checked for stored files too; for the empty file zlib's
      // crc32 over zero bytes gives 0.
      EXPECT_EQ(r.Crc, crc32(0, reinterpret_cast<const Bytef*>(casos[i].Conteudo.data()),
                             static_cast<uInt>(casos[i].Conteudo.size())));
      // A stored file has no deflated bytes to read back, so only its size and CRC are checked.
      if (r.Armazenar) continue;
      std::string deflate(r.TamanhoComprimido, '\0');
      // Reads the whole compressed stream from offset 0 of the result, whether it was kept in
      // memory or in the overflow file.
      compactacao.Ler(r, 0, deflate.data(), deflate.size());
      EXPECT_TRUE(Inflar(deflate, casos[i].Conteudo.size()) == casos[i].Conteudo);
    }
  }
}

TEST(CompactacaoDeflate, ArquivoIlegivelTrazOErroDoSistema) {
  TPastaTemporaria pasta;
  TCompactacaoDeflate compactacao(pasta.Caminho());
  // A missing path with a declared size of 0: the failure comes back in the result's Erro,
  // carrying the system's message, rather than as an exception.
  auto r = compactacao.Executar({pasta / "nao-existe"}, {0});
  EXPECT_NE(r[0].Erro.find("No such file"), std::string::npos) << r[0].Erro;
}

}  // namespace
}  // namespace velmarith
