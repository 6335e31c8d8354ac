// The deflater's workers and the reading of each file: one file per worker,
// a large file's pieces shared out among the workers that have no file left.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

#include "Comum/Cancelamento.h"
#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/CompactacaoDeflate.h"
#include "Zip/DeflateEncadeado.h"

namespace velmarith {

namespace {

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

// One file being read piece by piece: pieces are handed out in order to any
// worker, deflated at once, and joined in order by whichever worker finishes
// the piece that is next in line. Everything here is under FMutexPedacos.
struct TCompactacaoDeflate::TArquivoEmPedacos {
  TArquivoEmPedacos(const plataforma::TArquivoLeitura& AArquivo,
                    const plataforma::TEstadoArquivo& AAntes, TDeflateResultado& AResultado,
                    bool AManter)
      : Arquivo(AArquivo),
        Antes(AAntes),
        Tamanho(AAntes.Tamanho),
        Pedacos(static_cast<size_t>((Tamanho + TAMANHO_PEDACO - 1) / TAMANHO_PEDACO)),
        Resultado(AResultado),
        Manter(AManter) {}
  struct TPronto {
    std::string Dados;       // the piece's Deflate, joinable unless it is the last
    bool Aleatorio = false;  // probed as incompressible: nothing deflated
    uint32_t Crc = 0;
    size_t Original = 0;
  };
  const plataforma::TArquivoLeitura& Arquivo;
  const plataforma::TEstadoArquivo Antes;
  const uint64_t Tamanho;  // as measured before the reading
  const size_t Pedacos;
  TDeflateResultado& Resultado;
  const bool Manter;  // no probing: deflated and kept whatever it looks like
  const std::thread::id Dono = std::this_thread::get_id();
  size_t Ajudados = 0;                // pieces deflated by other workers
  size_t Proximo = 0;                 // next piece to hand out
  size_t EmAndamento = 0;             // handed out, not back yet
  size_t ProximoJuntar = 0;           // next piece to join
  std::map<size_t, TPronto> Prontos;  // back, waiting for an earlier one
  bool Alterado = false;              // a piece came back short: the file shrank
  std::exception_ptr Falha;           // a piece could not be deflated
  // What the joined pieces add up to.
  uint32_t Crc = 0;
  uint64_t Lido = 0, Comprimido = 0;
  bool Sondando = false;  // incompressible so far: measured, not kept
  std::unique_ptr<TCifraAesZip> Cifra;
};

void TCompactacaoDeflate::Trabalhar(const std::vector<std::string>& ACaminhos,
                                    const std::vector<size_t>& AOrdem) {
  Parar();
  FCaminhos = ACaminhos;
  FOrdem = AOrdem;
  FResultados = std::vector<TDeflateResultado>(ACaminhos.size());
  FProntos.assign(ACaminhos.size(), false);
  FProximo = 0;
  FFalha = nullptr;
  FDonos = Trabalhadores();
  auto trabalhar = [this] {
    // A worker leaving the files, however it leaves, is counted out: the
    // others help with pieces only while some file is still being read.
    bool fora = false;
    auto sair = [&] {
      if (fora) return;
      fora = true;
      std::lock_guard trava(FMutexPedacos);
      --FDonos;
      FPedacos.notify_all();
    };
    try {
      TAreaTrabalho area;
      // Pieces of a file being read go before a new file: the writer waits
      // for the files in order, and what is deflated ahead of it is held.
      for (;;) {
        Ajudar(area, false);
        const size_t i = FProximo.fetch_add(1);
        if (i >= FOrdem.size()) break;
        const size_t indice = FOrdem[i];
        Deflate(FCaminhos[indice], FResultados[indice], area);
        {
          std::lock_guard trava(FMutexPronto);
          FProntos[indice] = true;
        }
        FPronto.notify_all();
      }
      sair();
      Ajudar(area, true);
    } catch (...) {
      sair();
      {
        std::lock_guard trava(FMutexPronto);
        if (!FFalha) FFalha = std::current_exception();
        FProximo = FOrdem.size();
      }
      FPronto.notify_all();
    }
  };
  for (int t = 0; t < FDonos; ++t) FThreads.emplace_back(trabalhar);
}

void TCompactacaoDeflate::Ajudar(TAreaTrabalho& AArea, bool AEsperar) {
  std::unique_lock trava(FMutexPedacos);
  for (;;) {
    if (AEsperar)
      FPedacos.wait(trava, [&] { return FParado || !FEmPedacos.empty() || FDonos == 0; });
    if (FParado || FEmPedacos.empty()) return;
    size_t pedaco;
    TArquivoEmPedacos& pedacos = *FEmPedacos.front();
    if (!ReservarPedaco(pedacos, pedaco)) continue;
    trava.unlock();
    DeflatePedaco(pedacos, pedaco, AArea);
    trava.lock();
  }
}

bool TCompactacaoDeflate::ReservarPedaco(TArquivoEmPedacos& APedacos, size_t& APedaco) {
  if (FParado || APedacos.Alterado || APedacos.Falha) APedacos.Proximo = APedacos.Pedacos;
  const bool reservado = APedacos.Proximo < APedacos.Pedacos;
  if (reservado) {
    APedaco = APedacos.Proximo++;
    ++APedacos.EmAndamento;
  }
  // Every piece handed out: no other worker need look at this file.
  if (APedacos.Proximo == APedacos.Pedacos) std::erase(FEmPedacos, &APedacos);
  return reservado;
}

// Reads and deflates one piece on the calling worker, without the lock; the
// result is joined under it.
void TCompactacaoDeflate::DeflatePedaco(TArquivoEmPedacos& APedacos, size_t APedaco,
                                        TAreaTrabalho& AArea) {
  TArquivoEmPedacos::TPronto pronto;
  std::exception_ptr falha;
  bool curto = false;
  try {
    VerificarCancelamento(FCancelamento);
    const uint64_t inicio = uint64_t{APedaco} * TAMANHO_PEDACO;
    const size_t tamanho =
        static_cast<size_t>(std::min<uint64_t>(TAMANHO_PEDACO, APedacos.Tamanho - inicio));
    const size_t lido = APedacos.Arquivo.LerEm(inicio, AArea.Entrada.data(), tamanho);
    curto = lido != tamanho;
    if (AoLer) AoLer(lido);
    pronto.Original = lido;
    pronto.Crc = static_cast<uint32_t>(libdeflate_crc32(0, AArea.Entrada.data(), lido));
    // A random-looking piece counts as not shrinking. The file is then
    // stored, or, should the rest shrink it after all, deflated again
    // whole (Manter) without this shortcut.
    if (!curto && !APedacos.Manter &&
        PareceAleatorio(AArea.Sonda, AArea.Entrada.data(), lido, AArea.Saida)) {
      pronto.Aleatorio = true;
    } else if (!curto) {
      size_t saida =
          libdeflate_deflate_compress(AArea.Compressor, AArea.Entrada.data(), lido,
                                      AArea.Saida.data(), AArea.Saida.size() - FOLGA_ENCADEAMENTO);
      if (saida == 0) throw EvmErro("Deflate: saída maior que o previsto");
      if (APedaco + 1 < APedacos.Pedacos) saida = EncadearDeflate(AArea.Saida.data(), saida);
      pronto.Dados.assign(reinterpret_cast<const char*>(AArea.Saida.data()), saida);
    }
  } catch (...) {
    falha = std::current_exception();
  }
  std::lock_guard trava(FMutexPedacos);
  if (curto) APedacos.Alterado = true;
  if (falha && !APedacos.Falha) APedacos.Falha = falha;
  if (!curto && !falha) APedacos.Prontos.emplace(APedaco, std::move(pronto));
  if (std::this_thread::get_id() != APedacos.Dono) ++APedacos.Ajudados;
  try {
    if (!APedacos.Alterado && !APedacos.Falha) Juntar(APedacos);
  } catch (...) {
    if (!APedacos.Falha) APedacos.Falha = std::current_exception();
  }
  --APedacos.EmAndamento;
  FPedacos.notify_all();
}

// Joins, in order, the pieces back from the workers: the CRC, the probing
// of a file that does not shrink, the encryption (a stream, so in order).
void TCompactacaoDeflate::Juntar(TArquivoEmPedacos& A) {
  for (auto p = A.Prontos.begin(); p != A.Prontos.end() && p->first == A.ProximoJuntar;
       p = A.Prontos.erase(p), ++A.ProximoJuntar) {
    auto& pronto = p->second;
    A.Crc = static_cast<uint32_t>(
        crc32_combine(A.Crc, pronto.Crc, static_cast<z_off_t>(pronto.Original)));
    A.Lido += pronto.Original;
    if (pronto.Aleatorio) {
      A.Comprimido += pronto.Original;
      if (!A.Sondando) {
        A.Sondando = true;
        Liberar(A.Resultado);
      }
      continue;
    }
    A.Comprimido += pronto.Dados.size();
    if (!A.Sondando) {
      auto* dados = reinterpret_cast<unsigned char*>(pronto.Dados.data());
      if (!FSenhaAes.empty()) {
        if (!A.Cifra) {
          A.Cifra = std::make_unique<TCifraAesZip>(FSenhaAes, FChaves);
          Guardar(A.Cifra->Cabecalho().data(), A.Cifra->Cabecalho().size(), A.Resultado);
        }
        A.Cifra->Cifrar(dados, pronto.Dados.size());
      }
      Guardar(dados, pronto.Dados.size(), A.Resultado);
    }
    if (!A.Manter && !A.Sondando && A.Lido >= AMOSTRA_SONDAGEM &&
        static_cast<double>(A.Comprimido) > RAZAO_SONDAGEM * static_cast<double>(A.Lido)) {
      A.Sondando = true;
      Liberar(A.Resultado);
    }
  }
}

// One reading of one file from one open descriptor, measured before and
// after, its pieces deflated by this worker and by any other with no file
// left.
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
  TArquivoEmPedacos pedacos(*arquivo, antes, AResultado, AManter);
  {
    std::unique_lock trava(FMutexPedacos);
    if (pedacos.Pedacos > 1) {
      FEmPedacos.push_back(&pedacos);
      FPedacos.notify_all();
    }
    for (size_t pedaco; ReservarPedaco(pedacos, pedaco);) {
      trava.unlock();
      DeflatePedaco(pedacos, pedaco, AArea);
      trava.lock();
    }
    // Pieces other workers still hold.
    FPedacos.wait(trava, [&] { return pedacos.EmAndamento == 0; });
  }
  return Concluir(pedacos);
}

TCompactacaoDeflate::TLeitura TCompactacaoDeflate::Concluir(TArquivoEmPedacos& A) {
  TDeflateResultado& resultado = A.Resultado;
  // The writer failed: nobody waits for this file any more.
  if (FParado) return TLeitura::Pronta;
  if (A.Falha) {
    Liberar(resultado);
    try {
      std::rethrow_exception(A.Falha);
    } catch (const EOSError& e) {
      resultado.Erro = e.what();
      resultado.CodigoErro = e.Codigo();
      return TLeitura::Pronta;
    }
  }
  try {
    if (A.Alterado || A.Lido != A.Tamanho || !A.Arquivo.Inalterado(A.Antes))
      return TLeitura::Alterada;
  } catch (const EOSError&) {
    return TLeitura::Alterada;
  }
  resultado.PedacosAjudados = A.Ajudados;
  resultado.Crc = A.Crc;
  resultado.TamanhoOriginal = A.Lido;
  resultado.TamanhoComprimido = A.Comprimido;
  resultado.Armazenar = A.Lido == 0 || A.Comprimido >= A.Lido;
  if (resultado.Armazenar) {
    Liberar(resultado);
    if (!FSenhaAes.empty())
      resultado.CifraArmazenado = std::make_shared<TCifraAesZip>(FSenhaAes, FChaves);
    return TLeitura::Pronta;
  }
  if (A.Sondando) return TLeitura::Refazer;
  if (A.Cifra) {
    auto autenticacao = A.Cifra->Autenticacao();
    Guardar(autenticacao.data(), autenticacao.size(), resultado);
    resultado.Cifrado = true;
    resultado.TamanhoComprimido += TCifraAesZip::ACRESCIMO;
  }
  return TLeitura::Pronta;
}

}  // namespace velmarith
