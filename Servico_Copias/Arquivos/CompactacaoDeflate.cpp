/*
 * Deflates a list of files in parallel into raw ZIP entry data, recording each file's CRC-32,
 * sizes and whether it should be stored instead. Executar hands the files, largest first, to
 * worker threads that each reuse one TAreaTrabalho. Deflate streams a file through zlib and passes
 * each full output block to Guardar. Guardar keeps a block in memory while the shared FEmMemoria
 * count stays within the budget, and otherwise appends it to a single spill file made on first
 * need. Ler later rebuilds any byte range of a result from its chunks, and Liberar gives a
 * result's memory back to the budget.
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

// Input is read 1 MiB at a time, and each full 4 MiB output block becomes one kept chunk.
constexpr size_t TAMANHO_LEITURA = 1 << 20;
constexpr size_t TAMANHO_BLOCO = 4 << 20;
// A file that has not shrunk below this share after the first megabytes is
// probably already compressed: its output is measured but not kept. Should
// it shrink after all, it is deflated once more.
constexpr uint64_t AMOSTRA_SONDAGEM = 4 << 20;
// The probe runs after each read once at least 4 MiB are in. For example, 4 MiB read (4194304
// bytes) gives a limit of about 4110418 compressed bytes, and any more switches to probing.
constexpr double RAZAO_SONDAGEM = 0.98;

// Closes the file on every return path of Deflate, read errors included, and again before each new
// pass.
struct TArquivoC {
  FILE* F;
  explicit TArquivoC(const std::string& ACaminho) : F(std::fopen(ACaminho.c_str(), "rb")) {}
  ~TArquivoC() {
    if (F) std::fclose(F);
  }
};

}  // namespace

struct TCompactacaoDeflate::TDeflateZlib {
  z_stream Z{};
  TDeflateZlib() {
    // Raw Deflate for ZIP entries; level 9 with the largest window and memory.
    if (deflateInit2(&Z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EvmErro("Deflate: sem memória");
  }
  ~TDeflateZlib() { deflateEnd(&Z); }
};

// What one worker reuses from file to file.
struct TCompactacaoDeflate::TAreaTrabalho {
  TDeflateZlib Deflate;
  std::vector<unsigned char> Entrada = std::vector<unsigned char>(TAMANHO_LEITURA);
  std::vector<unsigned char> Saida = std::vector<unsigned char>(TAMANHO_BLOCO);
};

namespace {

// hardware_concurrency may report 0, so the count is clamped to 1..8. Executar counts the calling
// thread as one of these.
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
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t a, size_t b) { return ATamanhos[a] > ATamanhos[b]; });

  std::atomic<size_t> proximo{0};
  std::exception_ptr falha;
  std::mutex mutexFalha;
  auto trabalhar = [&] {
    TAreaTrabalho area;
    // fetch_add gives each index to exactly one thread.
    for (size_t i; (i = proximo.fetch_add(1)) < ordem.size();) {
      try {
        Deflate(ACaminhos[ordem[i]], resultados[ordem[i]], area);
      } catch (...) {
        std::lock_guard trava(mutexFalha);
        if (!falha) falha = std::current_exception();
        // Moving the counter to the end makes every worker's next fetch_add fail the bound. Files
        // already being deflated still finish, but no new file starts.
        proximo = ordem.size();
      }
    }
  };
  std::vector<std::jthread> threads;
  for (int t = 1; t < Trabalhadores(); ++t) threads.emplace_back(trabalhar);
  trabalhar();
  // Clearing the jthreads joins them, so every result and any failure is final before it is read.
  threads.clear();
  if (falha) std::rethrow_exception(falha);
  return resultados;
}

void TCompactacaoDeflate::Guardar(const unsigned char* ADados, size_t ATamanho,
                                  TDeflateResultado& AResultado) {
  if (ATamanho == 0) return;
  TDeflateResultado::TTrecho trecho;
  trecho.Tamanho = ATamanho;
  // Reserving with fetch_add before comparing means two workers cannot both fit into the same
  // remaining room. For example, with a 10 MiB budget and 8 MiB held, a 4 MiB block reaches 12
  // MiB, so the reservation is undone and the block is spilled.
  if (FEmMemoria.fetch_add(ATamanho) + ATamanho <= FOrcamentoMemoria) {
    trecho.Memoria.assign(reinterpret_cast<const char*>(ADados), ATamanho);
  } else {
    FEmMemoria.fetch_sub(ATamanho);
    {
      std::lock_guard trava(FMutexTransbordo);
      // The lock makes sure only one spill file is ever created.
      if (!FTransbordo) FTransbordo = std::make_unique<TArquivoTransbordo>(FDiretorioTransbordo);
    }
    trecho.Posicao = FTransbordo->Acrescentar(reinterpret_cast<const char*>(ADados), ATamanho);
  }
  AResultado.Trechos.push_back(std::move(trecho));
}

void TCompactacaoDeflate::Deflate(const std::string& ACaminho, TDeflateResultado& AResultado,
                                  TAreaTrabalho& AArea) {
  // The second pass sets manter, which turns probing off, so that pass keeps all of its output.
  for (bool manter = false;; manter = true) {
    TArquivoC arquivo(ACaminho);
    if (!arquivo.F) {
      AResultado.Erro = TextoErroSistema(errno);
      return;
    }
    z_stream& z = AArea.Deflate.Z;
    // Clears the previous file's stream state while keeping zlib's allocations.
    deflateReset(&z);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t lido = 0, comprimido = 0;
    size_t noBloco = 0;  // bytes of AArea.Saida not yet kept
    bool sondando = false;
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH;) {
      size_t n = std::fread(AArea.Entrada.data(), 1, AArea.Entrada.size(), arquivo.F);
      // A short read means either end of file or an error. At end of file, Z_FINISH makes this the
      // last round.
      if (n < AArea.Entrada.size()) {
        if (std::ferror(arquivo.F)) {
          AResultado.Erro = TextoErroSistema(errno ? errno : EIO);
          Liberar(AResultado);
          return;
        }
        flush = Z_FINISH;
      }
      crc = crc32(crc, AArea.Entrada.data(), static_cast<uInt>(n));
      lido += n;
      z.next_in = AArea.Entrada.data();
      z.avail_in = static_cast<uInt>(n);
      do {
        // Outside probing, a full block is kept before the buffer is reused. While probing, it is
        // simply overwritten.
        if (noBloco == AArea.Saida.size()) {
          if (!sondando) Guardar(AArea.Saida.data(), noBloco, AResultado);
          noBloco = 0;
        }
        z.next_out = AArea.Saida.data() + noBloco;
        z.avail_out = static_cast<uInt>(AArea.Saida.size() - noBloco);
        ::deflate(&z, flush);
        const size_t produzido = AArea.Saida.size() - noBloco - z.avail_out;
        noBloco += produzido;
        comprimido += produzido;
      } while (z.avail_out == 0);
      if (!manter && !sondando && lido >= AMOSTRA_SONDAGEM &&
          static_cast<double>(comprimido) > RAZAO_SONDAGEM * static_cast<double>(lido)) {
        sondando = true;
        Liberar(AResultado);
      }
      if (sondando) noBloco = 0;
    }
    AResultado.Crc = static_cast<uint32_t>(crc);
    AResultado.TamanhoOriginal = lido;
    AResultado.TamanhoComprimido = comprimido;
    // An empty file, or one that did not shrink, is stored as it is, so any chunks kept for it are
    // released.
    AResultado.Armazenar = lido == 0 || comprimido >= lido;
    if (AResultado.Armazenar) {
      Liberar(AResultado);
      return;
    }
    if (!sondando) {
      Guardar(AArea.Saida.data(), noBloco, AResultado);
      return;
    }
    // Probed as incompressible but it shrank: deflate again, keeping it.
  }
}

// Only in-memory chunks count against the budget. Spilled bytes stay in the spill file.
void TCompactacaoDeflate::Liberar(TDeflateResultado& AResultado) {
  for (auto& t : AResultado.Trechos)
    if (t.Posicao < 0) FEmMemoria.fetch_sub(t.Tamanho);
  AResultado.Trechos.clear();
}

void TCompactacaoDeflate::Ler(const TDeflateResultado& AResultado, uint64_t AOffset, char* ADestino,
                              size_t ATamanho) const {
  uint64_t inicioTrecho = 0;
  for (const auto& t : AResultado.Trechos) {
    uint64_t fimTrecho = inicioTrecho + t.Tamanho;
    // For example, with chunks of 4 MiB and 1 MiB, reading 30 bytes at offset 4 MiB−10 takes 10
    // bytes from the end of the first chunk and 20 from the start of the second.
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
