/*
 * Compresses a list of files into raw Deflate streams in parallel, one file per worker at a time.
 * Each result keeps its CRC-32, its sizes and its compressed bytes as chunks of up to 4 MiB, held
 * in memory while a shared budget allows and otherwise appended to an overflow file created on
 * first need. Ler reads a byte range back across those chunks. A file that hardly shrinks in its
 * first 4 MiB is only measured, then either marked to be stored as is or deflated a second time.
 */
#include "CompactacaoDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>

#include "Erros.h"
#include "Plataforma/ArquivoTransbordo.h"

namespace velmarith {

namespace {

constexpr size_t TAMANHO_LEITURA = 1 << 20;
// Output is gathered into blocks of this size, and each full block becomes one chunk of the
// result.
constexpr size_t TAMANHO_BLOCO = 4 << 20;
// A file that has not shrunk below this share after the first megabytes is
// probably already compressed: its output is measured but not kept. Should
// it shrink after all, it is deflated once more.
constexpr uint64_t AMOSTRA_SONDAGEM = 4 << 20;
constexpr double RAZAO_SONDAGEM = 0.98;

struct TArquivoC {
  FILE* F;
  explicit TArquivoC(const std::string& ACaminho) : F(std::fopen(ACaminho.c_str(), "rb")) {}
  ~TArquivoC() {
    if (F) std::fclose(F);
  }
};

struct TDeflateZlib {
  z_stream Z{};
  TDeflateZlib() {
    // Raw Deflate for ZIP entries; level 9 with the largest window and memory.
    if (deflateInit2(&Z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EvmErro("Deflate: sem memória");
  }
  ~TDeflateZlib() { deflateEnd(&Z); }
};

int Trabalhadores() {
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 8u));
}

}  // namespace

TCompactacaoDeflate::TCompactacaoDeflate(std::string ADiretorioTransbordo,
                                         uint64_t AOrcamentoMemoria)
    : FDiretorioTransbordo(std::move(ADiretorioTransbordo)), FOrcamentoMemoria(AOrcamentoMemoria) {}

TCompactacaoDeflate::~TCompactacaoDeflate() = default;

std::vector<TDeflateResultado> TCompactacaoDeflate::Executar(
    const std::vector<std::string>& ACaminhos, const std::vector<uint64_t>& ATamanhos) {
  std::vector<TDeflateResultado> resultados(ACaminhos.size());
  // Largest first, so that one big file does not finish alone at the end.
  std::vector<size_t> ordem(ACaminhos.size());
  std::iota(ordem.begin(), ordem.end(), size_t{0});
  // The sort is stable, so files of equal size keep their input order. ATamanhos is indexed like
  // ACaminhos.
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t a, size_t b) { return ATamanhos[a] > ATamanhos[b]; });

  std::atomic<size_t> proximo{0};
  std::exception_ptr falha;
  std::mutex mutexFalha;
  auto trabalhar = [&] {
    for (size_t i; (i = proximo.fetch_add(1)) < ordem.size();) {
      try {
        Deflate(ACaminhos[ordem[i]], resultados[ordem[i]]);
      } catch (...) {
        std::lock_guard trava(mutexFalha);
        if (!falha) falha = std::current_exception();
        // Only the first exception is kept, and pushing the counter to the end stops every worker
        // after the file it is on.
        proximo = ordem.size();
      }
    }
  };
  std::vector<std::jthread> threads;
  for (int t = 1; t < Trabalhadores(); ++t) threads.emplace_back(trabalhar);
  trabalhar();
  threads.clear();
  if (falha) std::rethrow_exception(falha);
  return resultados;
}

void TCompactacaoDeflate::Guardar(std::string& ABloco, TDeflateResultado& AResultado) {
  if (ABloco.empty()) return;
  TDeflateResultado::TTrecho trecho;
  trecho.Tamanho = ABloco.size();
  // The fetch_add reserves the block in the budget and the sum checks it. For example, a 10 MiB
  // budget with 8 MiB in use refuses a 4 MiB block, which is given back and spilled.
  if (FEmMemoria.fetch_add(ABloco.size()) + ABloco.size() <= FOrcamentoMemoria) {
    // A chunk kept here keeps its default Posicao, which Ler and Liberar take, when negative, as a
    // chunk in memory.
    trecho.Memoria = std::move(ABloco);
  } else {
    FEmMemoria.fetch_sub(ABloco.size());
    {
      std::lock_guard trava(FMutexTransbordo);
      if (!FTransbordo) FTransbordo = std::make_unique<TArquivoTransbordo>(FDiretorioTransbordo);
    }
    trecho.Posicao = FTransbordo->Acrescentar(ABloco.data(), ABloco.size());
  }
  AResultado.Trechos.push_back(std::move(trecho));
  ABloco.clear();
}

void TCompactacaoDeflate::Deflate(const std::string& ACaminho, TDeflateResultado& AResultado) {
  // The first pass may probe. The second pass, reached only when a probed file turned out to
  // shrink, keeps all of its output.
  for (bool manter = false;; manter = true) {
    TArquivoC arquivo(ACaminho);
    if (!arquivo.F) {
      AResultado.Erro = TextoErroSistema(errno);
      return;
    }
    TDeflateZlib deflate;
    std::vector<unsigned char> entrada(TAMANHO_LEITURA);
    std::string bloco;
    uLong crc = crc32(0, nullptr, 0);
    uint64_t lido = 0, comprimido = 0;
    bool sondando = false;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
      size_t n = std::fread(entrada.data(), 1, entrada.size(), arquivo.F);
      // A short read is either an error, which frees what was kept, or the end of the file, which
      // makes this the finishing call. A file whose size is a multiple of 1 MiB ends on a read of
      // 0 bytes.
      if (n < entrada.size()) {
        if (std::ferror(arquivo.F)) {
          AResultado.Erro = TextoErroSistema(errno ? errno : EIO);
          Liberar(AResultado);
          return;
        }
        flush = Z_FINISH;
      }
      crc = crc32(crc, entrada.data(), static_cast<uInt>(n));
      lido += n;
      deflate.Z.next_in = entrada.data();
      deflate.Z.avail_in = static_cast<uInt>(n);
      do {
        if (bloco.capacity() < TAMANHO_BLOCO) bloco.reserve(TAMANHO_BLOCO);
        size_t antes = bloco.size();
        // Each call gets at most 256 KiB of room, and the loop repeats while deflate fills that
        // room, meaning it still has output pending.
        size_t livre = std::min<size_t>(TAMANHO_BLOCO - antes, 256 << 10);
        bloco.resize(antes + livre);
        deflate.Z.next_out = reinterpret_cast<Bytef*>(bloco.data() + antes);
        deflate.Z.avail_out = static_cast<uInt>(livre);
        ::deflate(&deflate.Z, flush);
        size_t produzido = livre - deflate.Z.avail_out;
        bloco.resize(antes + produzido);
        comprimido += produzido;
        if (sondando) {
          bloco.clear();
        } else if (bloco.size() >= TAMANHO_BLOCO) {
          Guardar(bloco, AResultado);
        }
      } while (deflate.Z.avail_out == 0);
      // This check runs on the first pass only, after at least 4 MiB has been read. The kept
      // chunks are freed, and later output is only counted.
      if (!manter && !sondando && lido >= AMOSTRA_SONDAGEM &&
          static_cast<double>(comprimido) > RAZAO_SONDAGEM * static_cast<double>(lido)) {
        sondando = true;
        Liberar(AResultado);
        bloco.clear();
      }
    }
    AResultado.Crc = static_cast<uint32_t>(crc);
    AResultado.TamanhoOriginal = lido;
    AResultado.TamanhoComprimido = comprimido;
    // An empty file, or one that Deflate did not shrink, is to be stored as is and keeps no
    // chunks.
    AResultado.Armazenar = lido == 0 || comprimido >= lido;
    if (AResultado.Armazenar || !sondando) {
      if (!AResultado.Armazenar) Guardar(bloco, AResultado);
      if (AResultado.Armazenar) Liberar(AResultado);
      return;
    }
    // Probed as incompressible but it shrank: deflate again, keeping it.
  }
}

void TCompactacaoDeflate::Liberar(TDeflateResultado& AResultado) {
  // Only memory chunks give their bytes back to the budget; spilled chunks are just dropped from
  // the list.
  for (auto& t : AResultado.Trechos)
    if (t.Posicao < 0) FEmMemoria.fetch_sub(t.Tamanho);
  AResultado.Trechos.clear();
}

void TCompactacaoDeflate::Ler(const TDeflateResultado& AResultado, uint64_t AOffset, char* ADestino,
                              size_t ATamanho) const {
  uint64_t inicioTrecho = 0;
  for (const auto& t : AResultado.Trechos) {
    uint64_t fimTrecho = inicioTrecho + t.Tamanho;
    // Chunks lie one after another at their cumulative sizes. For example, with two 4 MiB chunks,
    // an offset of 4 MiB + 10 and a size of 100 skip the first chunk and copy 100 bytes from byte
    // 10 of the second.
    if (ATamanho > 0 && AOffset < fimTrecho) {
      size_t dentro = static_cast<size_t>(AOffset - inicioTrecho);
      size_t n = std::min(ATamanho, t.Tamanho - dentro);
      if (t.Posicao < 0)
        std::memcpy(ADestino, t.Memoria.data() + dentro, n);
      else
        FTransbordo->Ler(t.Posicao + static_cast<off_t>(dentro), ADestino, n);
      ADestino += n;
      AOffset += n;
      ATamanho -= n;
    }
    inicioTrecho = fimTrecho;
  }
}

}  // namespace velmarith
