// The parallel deflater: what it keeps, in memory or in the overflow file,
// inflates back to the file (zlib inflates it, an inflater of its own), and
// its store decision is exact. Pieces of a large file joined into one stream.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <set>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Plataforma/Erros.h"
#include "Zip/CompactacaoDeflate.h"
#include "Zip/DeflateEncadeado.h"

namespace velmarith {
namespace {

using testes::GravarBytes;
using testes::TPastaTemporaria;

std::string Aleatorio(size_t ATamanho, unsigned ASemente) {
  std::mt19937 gerador(ASemente);
  std::string s(ATamanho, '\0');
  for (auto& c : s) c = static_cast<char>(gerador());
  return s;
}

std::string Texto(size_t ATamanho) {
  std::string s;
  for (int i = 0; s.size() < ATamanho; ++i)
    s += "linha " + std::to_string(i) + " do relatório de vendas;\n";
  s.resize(ATamanho);
  return s;
}

std::string Inflar(const std::string& ADeflate, size_t ATamanho) {
  std::string saida(ATamanho, '\0');
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ADeflate.data()));
  z.avail_in = static_cast<uInt>(ADeflate.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  int r = inflate(&z, Z_FINISH);
  EXPECT_EQ(r, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  inflateEnd(&z);
  return saida;
}

TEST(CompactacaoDeflate, DadosGuardadosVoltamAoOriginalEArmazenarEhExato) {
  struct TCaso {
    const char* Nome;
    std::string Conteudo;
    bool Armazenar;
  };
  // The "misto" cases start incompressible (probed, output dropped) and
  // then shrink: they must be deflated again and kept. Random bytes that
  // repeat look random byte by byte, yet deflate shrinks them.
  std::string repetido;
  for (const std::string bloco = Aleatorio(16 << 10, 5); repetido.size() < (3 << 20);)
    repetido += bloco;
  const TCaso casos[] = {
      {"texto.txt", Texto(3 << 20), false},
      {"grande.txt", Texto(19 << 20) + Aleatorio(3 << 20, 3), false},  // three pieces
      {"aleatorio.bin", Aleatorio(6 << 20, 1), true},
      {"vazio.txt", "", true},
      {"um.txt", "x", true},
      {"misto.bin", Aleatorio(5 << 20, 2) + std::string(40 << 20, 'a'), false},
      {"misto_pedaco_inteiro.bin", Aleatorio(8 << 20, 4) + Texto(2 << 20), false},
      {"aleatorio_repetido.bin", repetido, false},
      // Text between random stretches of one piece, where no sample falls.
      {"texto_entre_aleatorios.bin", Aleatorio(3 << 20, 6) + Texto(2 << 20) + Aleatorio(3 << 20, 7),
       false},
  };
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
    ASSERT_EQ(resultados.size(), std::size(casos));
    for (size_t i = 0; i < std::size(casos); ++i) {
      SCOPED_TRACE(casos[i].Nome);
      const auto& r = resultados[i];
      EXPECT_TRUE(r.Erro.empty());
      EXPECT_EQ(r.Armazenar, casos[i].Armazenar);
      EXPECT_EQ(r.TamanhoOriginal, casos[i].Conteudo.size());
      EXPECT_EQ(r.Crc, crc32(0, reinterpret_cast<const Bytef*>(casos[i].Conteudo.data()),
                             static_cast<uInt>(casos[i].Conteudo.size())));
      if (r.Armazenar) continue;
      std::string deflate(r.TamanhoComprimido, '\0');
      compactacao.Ler(r, 0, deflate.data(), deflate.size());
      EXPECT_TRUE(Inflar(deflate, casos[i].Conteudo.size()) == casos[i].Conteudo);
    }
  }
}

// Pieces deflated on their own and joined inflate, as one stream, to the
// pieces in order, whatever bit the piece's last block ends on: the stored
// block that closes a piece fits in the last byte's free bits or needs a
// byte more.
TEST(DeflateEncadeado, PedacosUnidosInflamParaOsPedacosEmSequencia) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(8);
  std::minstd_rand gerador(11);
  std::set<size_t> acrescimos;
  for (int rodada = 0; rodada < 60; ++rodada) {
    std::string original, fluxo;
    const int pedacos = 1 + rodada % 4;
    for (int p = 0; p < pedacos; ++p) {
      // Text, random bytes or nothing at all, in lengths that move the end
      // of the last block around.
      std::string pedaco = rodada % 7 == 3 && p == 0 ? std::string()
                           : (gerador() % 3 == 0)
                               ? Aleatorio(gerador() % 5000, static_cast<unsigned>(gerador()))
                               : Texto(1 + gerador() % 200000);
      std::vector<unsigned char> saida(libdeflate_deflate_compress_bound(c, pedaco.size()) +
                                       FOLGA_ENCADEAMENTO);
      size_t n = libdeflate_deflate_compress(c, pedaco.data(), pedaco.size(), saida.data(),
                                             saida.size() - FOLGA_ENCADEAMENTO);
      ASSERT_GT(n, 0u);
      if (p + 1 < pedacos) {
        const size_t antes = n;
        n = EncadearDeflate(saida.data(), n);
        acrescimos.insert(n - antes);
      }
      fluxo.append(reinterpret_cast<const char*>(saida.data()), n);
      original += pedaco;
    }
    SCOPED_TRACE("rodada " + std::to_string(rodada));
    ASSERT_TRUE(Inflar(fluxo, original.size()) == original);
  }
  libdeflate_free_compressor(c);
  EXPECT_EQ(acrescimos, (std::set<size_t>{4, 5}));

  std::string truncado(100, 'x');
  std::vector<unsigned char> curto(truncado.begin(), truncado.end());
  curto.resize(curto.size() + FOLGA_ENCADEAMENTO);
  EXPECT_THROW(EncadearDeflate(curto.data(), 100), EvmErro);
}

// A lone large file keeps every worker busy: its pieces go to all of them,
// and the stream they make together inflates to the file, with or without
// encryption (the AES stream runs across the pieces in order). Pieces of
// text, random bytes and text again, so that a piece probed as
// incompressible sits between deflated ones.
TEST(CompactacaoDeflate, PedacosDeUmArquivoGrandeVaoATodosOsTrabalhadores) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
  TPastaTemporaria pasta;
  const std::string conteudo = Texto(30 << 20) + Aleatorio(9 << 20, 8) + Texto(12 << 20) + "fim";
  GravarBytes(pasta / "dump.sql", conteudo);
  for (const std::string senha : {"", "segredo"}) {
    SCOPED_TRACE("senha '" + senha + "'");
    TCompactacaoDeflate compactacao(pasta.Caminho(), 256ull << 20, senha);
    auto r = compactacao.Executar({pasta / "dump.sql"}, {conteudo.size()})[0];
    ASSERT_TRUE(r.Erro.empty()) << r.Erro;
    ASSERT_FALSE(r.Armazenar);
    EXPECT_GT(r.PedacosAjudados, 0u);
    EXPECT_EQ(r.Crc, crc32(0, reinterpret_cast<const Bytef*>(conteudo.data()),
                           static_cast<uInt>(conteudo.size())));
    EXPECT_EQ(r.Cifrado, !senha.empty());
    if (r.Cifrado) continue;  // read back through the archive in EscritorZip's test
    std::string deflate(r.TamanhoComprimido, '\0');
    compactacao.Ler(r, 0, deflate.data(), deflate.size());
    EXPECT_TRUE(Inflar(deflate, conteudo.size()) == conteudo);
  }
}

TEST(CompactacaoDeflate, ArquivoIlegivelTrazOErroDoSistema) {
  TPastaTemporaria pasta;
  TCompactacaoDeflate compactacao(pasta.Caminho());
  auto r = compactacao.Executar({pasta / "nao-existe"}, {0});
  EXPECT_NE(r[0].Erro.find("No such file"), std::string::npos) << r[0].Erro;
}

}  // namespace
}  // namespace velmarith
