#include "Zip/CompactacaoDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "Comum/Cancelamento.h"
#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/ArquivoTransbordo.h"
#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/DeflateEncadeado.h"

namespace velmarith {

namespace {

// libdeflate's level 8: on real files (program text, binaries, documents)
// its output is no larger than zlib's level 9, in a fifth to half the time;
// from level 10 on it is a little smaller again but slower than zlib.
constexpr int NIVEL_DEFLATE = 8;
// A file is read and deflated this much at a time, as one buffer; a larger
// file becomes pieces joined into one stream. A worker holds one piece and
// its output.
constexpr size_t TAMANHO_PEDACO = 8 << 20;
// A file that has not shrunk below this share after the first megabytes is
// probably already compressed: its output is measured but not kept. Should
// it shrink after all, it is deflated once more.
constexpr uint64_t AMOSTRA_SONDAGEM = 4 << 20;
constexpr double RAZAO_SONDAGEM = 0.98;
// A piece whose bytes are spread evenly over all 256 values in every block
// of it (what compressed or encrypted data looks like) is not deflated at
// all when samples of it do not shrink either: deflating random bytes costs
// as much as deflating text and gives nothing. Below this size the byte
// count says too little.
constexpr size_t MINIMO_ALEATORIO = 64 << 10;
constexpr double ENTROPIA_ALEATORIA = 7.99;  // bits per byte; 8 is the most
constexpr size_t TAMANHO_BLOCO_CONTADO = 512 << 10;
constexpr size_t TAMANHO_AMOSTRA = 32 << 10;
constexpr int AMOSTRAS = 4;

}  // namespace

// What one worker reuses from file to file.
struct TCompactacaoDeflate::TAreaTrabalho {
  libdeflate_compressor* Compressor = libdeflate_alloc_compressor(NIVEL_DEFLATE);
  libdeflate_compressor* Sonda = libdeflate_alloc_compressor(1);  // for samples
  std::vector<unsigned char> Entrada = std::vector<unsigned char>(TAMANHO_PEDACO);
  std::vector<unsigned char> Saida;
  TAreaTrabalho() {
    if (!Compressor || !Sonda) {
      Liberar();
      throw EvmErro("Deflate: sem memória");
    }
    Saida.resize(libdeflate_deflate_compress_bound(Compressor, TAMANHO_PEDACO) +
                 FOLGA_ENCADEAMENTO);
  }
  ~TAreaTrabalho() { Liberar(); }
  void Liberar() {
    libdeflate_free_compressor(Compressor);
    libdeflate_free_compressor(Sonda);
  }
  TAreaTrabalho(const TAreaTrabalho&) = delete;
  TAreaTrabalho& operator=(const TAreaTrabalho&) = delete;
};

namespace {

int Trabalhadores() {
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 8u));
}

double Entropia(const std::array<std::array<uint32_t, 256>, 4>& AContagens, size_t ATotal) {
  double entropia = 0;
  const double total = static_cast<double>(ATotal);
  for (int b = 0; b < 256; ++b) {
    const uint64_t n =
        uint64_t{AContagens[0][b]} + AContagens[1][b] + AContagens[2][b] + AContagens[3][b];
    if (n == 0) continue;
    const double p = static_cast<double>(n) / total;
    entropia -= p * std::log2(p);
  }
  return entropia;
}

// Whether deflating ADados would give nothing: every block of it as evenly
// spread over the byte values as random bytes (so text between random
// stretches is not averaged away), and none of a few samples across it
// shrinking at the fastest level.
bool PareceAleatorio(libdeflate_compressor* ASonda, const unsigned char* ADados, size_t ATamanho,
                     std::vector<unsigned char>& ASaida) {
  if (ATamanho < MINIMO_ALEATORIO) return false;
  for (size_t inicio = 0; inicio < ATamanho;) {
    // A short last stretch is counted with the block before it.
    size_t fim = std::min(ATamanho, inicio + TAMANHO_BLOCO_CONTADO);
    if (ATamanho - fim < MINIMO_ALEATORIO) fim = ATamanho;
    // Four counts in turn, so that runs of one byte do not wait on each other.
    std::array<std::array<uint32_t, 256>, 4> contagens{};
    size_t i = inicio;
    for (; i + 4 <= fim; i += 4)
      for (int k = 0; k < 4; ++k) ++contagens[k][ADados[i + k]];
    for (; i < fim; ++i) ++contagens[0][ADados[i]];
    if (Entropia(contagens, fim - inicio) < ENTROPIA_ALEATORIA) return false;
    inicio = fim;
  }
  // Even bytes may still repeat in runs deflate finds (a random block
  // copied twice): samples spread over the piece must not shrink.
  const size_t amostra = std::min(TAMANHO_AMOSTRA, ATamanho);
  for (int a = 0; a < AMOSTRAS; ++a) {
    const size_t inicio = (ATamanho - amostra) / (AMOSTRAS - 1) * static_cast<size_t>(a);
    const size_t n =
        libdeflate_deflate_compress(ASonda, ADados + inicio, amostra, ASaida.data(), ASaida.size());
    if (n != 0 && n < amostra) return false;
  }
  return true;
}

}  // namespace

TCompactacaoDeflate::TCompactacaoDeflate(std::string ADiretorioTransbordo,
                                         uint64_t AOrcamentoMemoria, std::string ASenhaAes,
                                         TChavesAesZip* AChaves)
    : FDiretorioTransbordo(std::move(ADiretorioTransbordo)),
      FSenhaAes(std::move(ASenhaAes)),
      FChaves(AChaves),
      FOrcamentoMemoria(AOrcamentoMemoria) {}

TCompactacaoDeflate::~TCompactacaoDeflate() { Parar(); }

std::vector<TDeflateResultado> TCompactacaoDeflate::Executar(
    const std::vector<std::string>& ACaminhos, const std::vector<uint64_t>& ATamanhos) {
  // Largest first, so that one big file does not finish alone at the end.
  std::vector<size_t> ordem(ACaminhos.size());
  std::iota(ordem.begin(), ordem.end(), size_t{0});
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t a, size_t b) { return ATamanhos[a] > ATamanhos[b]; });
  Trabalhar(ACaminhos, ordem);
  FThreads.clear();  // joins: every file is done, or a worker failed
  if (FFalha) std::rethrow_exception(FFalha);
  return std::move(FResultados);
}

void TCompactacaoDeflate::Iniciar(const std::vector<std::string>& ACaminhos) {
  std::vector<size_t> ordem(ACaminhos.size());
  std::iota(ordem.begin(), ordem.end(), size_t{0});
  Trabalhar(ACaminhos, ordem);
}

void TCompactacaoDeflate::Trabalhar(const std::vector<std::string>& ACaminhos,
                                    const std::vector<size_t>& AOrdem) {
  Parar();
  FCaminhos = ACaminhos;
  FOrdem = AOrdem;
  FResultados = std::vector<TDeflateResultado>(ACaminhos.size());
  FProntos.assign(ACaminhos.size(), false);
  FProximo = 0;
  FFalha = nullptr;
  auto trabalhar = [this] {
    try {
      TAreaTrabalho area;
      for (size_t i; (i = FProximo.fetch_add(1)) < FOrdem.size();) {
        const size_t indice = FOrdem[i];
        Deflate(FCaminhos[indice], FResultados[indice], area);
        {
          std::lock_guard trava(FMutexPronto);
          FProntos[indice] = true;
        }
        FPronto.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard trava(FMutexPronto);
        if (!FFalha) FFalha = std::current_exception();
        FProximo = FOrdem.size();
      }
      FPronto.notify_all();
    }
  };
  for (int t = 0; t < Trabalhadores(); ++t) FThreads.emplace_back(trabalhar);
}

const TDeflateResultado& TCompactacaoDeflate::Resultado(size_t AIndice) {
  std::unique_lock trava(FMutexPronto);
  FPronto.wait(trava, [&] { return FProntos[AIndice] || FFalha; });
  if (!FProntos[AIndice]) std::rethrow_exception(FFalha);
  return FResultados[AIndice];
}

void TCompactacaoDeflate::Descartar(size_t AIndice) {
  Liberar(FResultados[AIndice]);
  FResultados[AIndice].CifraArmazenado.reset();
}

void TCompactacaoDeflate::Parar() {
  FParado = true;
  FProximo = FOrdem.size();
  FThreads.clear();  // joins
  FParado = false;
}

void TCompactacaoDeflate::Guardar(const unsigned char* ADados, size_t ATamanho,
                                  TDeflateResultado& AResultado) {
  if (ATamanho == 0) return;
  TDeflateResultado::TTrecho trecho;
  trecho.Tamanho = ATamanho;
  if (FEmMemoria.fetch_add(ATamanho) + ATamanho <= FOrcamentoMemoria) {
    trecho.Memoria.assign(reinterpret_cast<const char*>(ADados), ATamanho);
  } else {
    FEmMemoria.fetch_sub(ATamanho);
    {
      std::lock_guard trava(FMutexTransbordo);
      if (!FTransbordo) FTransbordo = std::make_unique<TArquivoTransbordo>(FDiretorioTransbordo);
    }
    trecho.Posicao = FTransbordo->Acrescentar(reinterpret_cast<const char*>(ADados), ATamanho);
  }
  AResultado.Trechos.push_back(std::move(trecho));
}

void TCompactacaoDeflate::Deflate(const std::string& ACaminho, TDeflateResultado& AResultado,
                                  TAreaTrabalho& AArea) {
  bool manter = false;
  for (int leitura = 0; leitura < TENTATIVAS_LEITURA;) {
    switch (DeflateUmaVez(ACaminho, AResultado, AArea, manter)) {
      case TLeitura::Pronta:
        return;
      case TLeitura::Refazer:  // probed as incompressible but it shrank: again, keeping it
        manter = true;
        break;
      case TLeitura::Alterada:
        ++leitura;
        break;
    }
    Liberar(AResultado);
    AResultado = TDeflateResultado{};
  }
  AResultado.Alterado = true;
  AResultado.Erro = "alterado durante a leitura: " + ACaminho;
}

// Longer than the rest on purpose: one reading of one file from one open
// descriptor, measured before and after, with the piece-by-piece deflate in
// between; the descriptor and the measures must stay in one scope.
TCompactacaoDeflate::TLeitura TCompactacaoDeflate::DeflateUmaVez(const std::string& ACaminho,
                                                                 TDeflateResultado& AResultado,
                                                                 TAreaTrabalho& AArea,
                                                                 bool AManter) {
  std::optional<plataforma::TArquivoLeitura> arquivo;
  plataforma::TEstadoArquivo antes;
  try {
    arquivo.emplace(ACaminho);
    antes = arquivo->Estado();
  } catch (const EOSError& e) {
    AResultado.Erro = e.what();
    AResultado.CodigoErro = e.Codigo();
    return TLeitura::Pronta;
  }
  // Something else put in its place since the listing (a pipe would never end).
  if (!antes.Regular) return TLeitura::Alterada;
  AResultado.Modificacao = antes.Modificacao();
  AResultado.Permissoes = antes.Permissoes();
  AResultado.Uid = antes.Dono;
  AResultado.Gid = antes.Grupo;
  uint32_t crc = 0;
  uint64_t lido = 0, comprimido = 0;
  bool sondando = false;
  // Keys are derived when the first deflated bytes are kept: a file found
  // incompressible in its first piece costs none.
  std::unique_ptr<TCifraAesZip> cifra;
  auto guardar = [&](unsigned char* ADados, size_t ATamanho) {
    if (!FSenhaAes.empty()) {
      if (!cifra) {
        cifra = std::make_unique<TCifraAesZip>(FSenhaAes, FChaves);
        Guardar(cifra->Cabecalho().data(), cifra->Cabecalho().size(), AResultado);
      }
      cifra->Cifrar(ADados, ATamanho);
    }
    Guardar(ADados, ATamanho, AResultado);
  };
  for (bool ultimo = false; !ultimo;) {
    // The writer failed: nobody waits for this file any more.
    if (FParado) return TLeitura::Pronta;
    VerificarCancelamento(FCancelamento);
    size_t tamanho = 0;
    try {
      tamanho = arquivo->Ler(AArea.Entrada.data(), AArea.Entrada.size());
    } catch (const EOSError& e) {
      AResultado.Erro = e.what();
      AResultado.CodigoErro = e.Codigo();
      Liberar(AResultado);
      return TLeitura::Pronta;
    }
    // The size measured ends the stream; a file that grew meanwhile is
    // told apart by its state after the reading.
    ultimo = tamanho < AArea.Entrada.size() || lido + tamanho >= antes.Tamanho;
    if (lido == 0 && tamanho == 0) break;  // empty: stored
    crc = libdeflate_crc32(crc, AArea.Entrada.data(), tamanho);
    lido += tamanho;
    if (AoLer) AoLer(tamanho);
    // A random-looking piece counts as not shrinking. The file is then
    // stored, or, should the rest shrink it after all, deflated again
    // whole (AManter) without this shortcut.
    if (!AManter && PareceAleatorio(AArea.Sonda, AArea.Entrada.data(), tamanho, AArea.Saida)) {
      comprimido += tamanho;
      if (!sondando) {
        sondando = true;
        Liberar(AResultado);
      }
      continue;
    }
    size_t saida =
        libdeflate_deflate_compress(AArea.Compressor, AArea.Entrada.data(), tamanho,
                                    AArea.Saida.data(), AArea.Saida.size() - FOLGA_ENCADEAMENTO);
    if (saida == 0) throw EvmErro("Deflate: saída maior que o previsto");
    if (!ultimo) saida = EncadearDeflate(AArea.Saida.data(), saida);
    comprimido += saida;
    if (!sondando) guardar(AArea.Saida.data(), saida);
    if (!AManter && !sondando && lido >= AMOSTRA_SONDAGEM &&
        static_cast<double>(comprimido) > RAZAO_SONDAGEM * static_cast<double>(lido)) {
      sondando = true;
      Liberar(AResultado);
    }
  }
  try {
    if (lido != antes.Tamanho || !(arquivo->Estado() == antes)) return TLeitura::Alterada;
  } catch (const EOSError&) {
    return TLeitura::Alterada;
  }
  AResultado.Crc = crc;
  AResultado.TamanhoOriginal = lido;
  AResultado.TamanhoComprimido = comprimido;
  AResultado.Armazenar = lido == 0 || comprimido >= lido;
  if (AResultado.Armazenar) {
    Liberar(AResultado);
    if (!FSenhaAes.empty())
      AResultado.CifraArmazenado = std::make_shared<TCifraAesZip>(FSenhaAes, FChaves);
    return TLeitura::Pronta;
  }
  if (sondando) return TLeitura::Refazer;
  if (cifra) {
    auto autenticacao = cifra->Autenticacao();
    Guardar(autenticacao.data(), autenticacao.size(), AResultado);
    AResultado.Cifrado = true;
    AResultado.TamanhoComprimido += TCifraAesZip::ACRESCIMO;
  }
  return TLeitura::Pronta;
}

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
