#include "Zip/VerificacaoZip.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/CifraTradicionalZip.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace {

constexpr size_t TAMANHO_LEITURA = 1 << 20;
// A deflated entry up to this size is read whole and inflated in one call
// (libdeflate, several times zlib's speed); a larger one is read as a
// stream, so memory stays flat.
constexpr uint64_t LIMITE_INTEIRA = 16 << 20;

struct TVerificador {
  TVerificador(const TLeitorZip& ALeitor, const std::string& AEntradaFinal, size_t ATamanhoFinal)
      : Leitor(ALeitor), EntradaFinal(AEntradaFinal), TamanhoFinal(ATamanhoFinal) {}
  const TLeitorZip& Leitor;
  const std::string& EntradaFinal;
  size_t TamanhoFinal;
  std::atomic<uint64_t> Bytes{0};
  std::string Final;

  // What each worker reuses from entry to entry.
  struct TArea {
    std::vector<char> Buffer = std::vector<char>(TAMANHO_LEITURA);
    std::vector<unsigned char> Gravado;
    std::vector<char> Inflado;
    libdeflate_decompressor* Inflador = libdeflate_alloc_decompressor();
    std::vector<unsigned char> Par[2];  // two traditional entries read whole
    TArea() {
      if (!Inflador) throw EvmErro("Inflate: sem memória");
    }
    ~TArea() { libdeflate_free_decompressor(Inflador); }
    TArea(const TArea&) = delete;
    TArea& operator=(const TArea&) = delete;
  };

  // Read whole: deflated, encrypted by one of the two schemes, small.
  static bool Inteira(const TEntradaZip& e) {
    return e.Metodo == 8 && e.Cifra != TCifraEntrada::Nenhuma && e.Tamanho <= LIMITE_INTEIRA &&
           e.TamanhoGravado <= LIMITE_INTEIRA;
  }
  static bool TradicionalInteira(const TEntradaZip& e) {
    return e.Cifra == TCifraEntrada::Tradicional && e.Tamanho <= LIMITE_INTEIRA &&
           e.TamanhoGravado <= LIMITE_INTEIRA &&
           e.TamanhoGravado >= TCifraTradicionalZip::TAMANHO_CABECALHO;
  }

  // Inflates a whole entry's data into AArea.Inflado in one call.
  static void InflarInteira(TArea& AArea, const void* ADados, size_t ATamanho,
                            const TEntradaZip& e) {
    AArea.Inflado.resize(std::max<size_t>(AArea.Inflado.size(), static_cast<size_t>(e.Tamanho)));
    size_t entrada = 0, saida = 0;
    if (libdeflate_deflate_decompress_ex(AArea.Inflador, ADados, ATamanho, AArea.Inflado.data(),
                                         static_cast<size_t>(e.Tamanho), &entrada,
                                         &saida) != LIBDEFLATE_SUCCESS ||
        saida != e.Tamanho)
      throw EvmErro("dados comprimidos danificados");
  }

  // The last checks of an entry read whole: its CRC, and the tail of the
  // final entry kept.
  void Conferir(const TEntradaZip& e, const char* AClaro, size_t ATamanho) {
    const bool semCrc = e.Cifra == TCifraEntrada::Aes256 && e.Crc == 0;
    if (!semCrc && libdeflate_crc32(0, AClaro, ATamanho) != e.Crc) throw EvmErro("CRC não confere");
    Bytes += ATamanho;
    if (!EntradaFinal.empty() && e.Nome == EntradaFinal) {
      const size_t guardar = std::min(ATamanho, TamanhoFinal);
      Final.assign(AClaro + ATamanho - guardar, guardar);
    }
  }

  // A small encrypted, deflated entry: read raw, decrypted here (AES keys
  // derived on this worker), inflated in one call.
  void LerInteira(const TEntradaZip& e, TArea& AArea) {
    const uint64_t inicio = Leitor.InicioDados(e);
    AArea.Gravado.resize(static_cast<size_t>(e.TamanhoGravado));
    Leitor.LerGravado(e, inicio, AArea.Gravado.data(), AArea.Gravado.size());
    unsigned char* dados = AArea.Gravado.data();
    size_t tamanho = AArea.Gravado.size();
    if (e.Cifra == TCifraEntrada::Aes256) {
      if (tamanho < TCifraAesZip::ACRESCIMO) throw EvmErro("dados cifrados incompletos");
      auto cifra = Leitor.AbrirAes(dados);
      dados += TCifraAesZip::TAMANHO_CABECALHO;
      tamanho -= TCifraAesZip::ACRESCIMO;
      cifra->Decifrar(dados, tamanho);
      if (std::memcmp(cifra->Autenticacao().data(), dados + tamanho,
                      TCifraAesZip::TAMANHO_AUTENTICACAO) != 0)
        throw EvmErro("código de autenticação não confere");
    } else {
      if (tamanho < TCifraTradicionalZip::TAMANHO_CABECALHO)
        throw EvmErro("dados cifrados incompletos");
      auto cifra = Leitor.AbrirTradicional(e, dados);
      dados += TCifraTradicionalZip::TAMANHO_CABECALHO;
      tamanho -= TCifraTradicionalZip::TAMANHO_CABECALHO;
      cifra.Decifrar(dados, tamanho);
    }
    InflarInteira(AArea, dados, tamanho, e);
    Conferir(e, AArea.Inflado.data(), static_cast<size_t>(e.Tamanho));
  }

  // Any other entry, read as a stream: the reader checks its size, CRC and
  // authentication code at its end.
  void LerFluxo(const TEntradaZip& e, TArea& AArea) {
    auto leitura = Leitor.Abrir(e);
    const bool final = !EntradaFinal.empty() && e.Nome == EntradaFinal;
    std::string cauda;
    uint64_t lidos = 0;
    while (const size_t n = leitura.Ler(AArea.Buffer.data(), AArea.Buffer.size())) {
      lidos += n;
      if (final) {
        cauda.append(AArea.Buffer.data(), n);
        if (cauda.size() > TamanhoFinal) cauda.erase(0, cauda.size() - TamanhoFinal);
      }
    }
    Bytes += lidos;
    if (final) Final = std::move(cauda);
  }

  // Reads entry e to its end; the text of the fault, or empty.
  std::string LerEntrada(const TEntradaZip& e, TArea& AArea) {
    if (e.Diretorio() && e.Tamanho == 0) return {};
    try {
      if (Inteira(e))
        LerInteira(e, AArea);
      else
        LerFluxo(e, AArea);
    } catch (const std::exception& x) {
      return x.what();
    }
    return {};
  }

  // Two traditional entries read whole and decrypted side by side (see
  // TCifraTradicionalZip::DecifrarPar), then each inflated and checked.
  // AErros receives each entry's fault, or empty.
  void LerParTradicional(const TEntradaZip* (&AEntradas)[2], TArea& AArea,
                         std::string (&AErros)[2]) {
    std::optional<TCifraTradicionalZip> cifras[2];
    for (int k = 0; k < 2; ++k) {
      const TEntradaZip& e = *AEntradas[k];
      auto& dados = AArea.Par[k];
      try {
        dados.resize(static_cast<size_t>(e.TamanhoGravado));
        Leitor.LerGravado(e, Leitor.InicioDados(e), dados.data(), dados.size());
        cifras[k].emplace(Leitor.AbrirTradicional(e, dados.data()));
      } catch (const std::exception& x) {
        AErros[k] = x.what();
      }
    }
    constexpr size_t CABECALHO = TCifraTradicionalZip::TAMANHO_CABECALHO;
    auto dados = [&](int k) { return AArea.Par[k].data() + CABECALHO; };
    auto tamanho = [&](int k) { return AArea.Par[k].size() - CABECALHO; };
    if (AErros[0].empty() && AErros[1].empty())
      TCifraTradicionalZip::DecifrarPar(*cifras[0], dados(0), tamanho(0), *cifras[1], dados(1),
                                        tamanho(1));
    else
      for (int k = 0; k < 2; ++k)
        if (AErros[k].empty()) cifras[k]->Decifrar(dados(k), tamanho(k));
    for (int k = 0; k < 2; ++k) {
      if (!AErros[k].empty()) continue;
      const TEntradaZip& e = *AEntradas[k];
      try {
        const char* claro = reinterpret_cast<const char*>(dados(k));
        size_t n = tamanho(k);
        if (e.Metodo == 8) {
          InflarInteira(AArea, claro, n, e);
          claro = AArea.Inflado.data();
          n = static_cast<size_t>(e.Tamanho);
        } else if (n != e.Tamanho) {
          throw EvmErro("tamanho não confere");
        }
        Conferir(e, claro, n);
      } catch (const std::exception& x) {
        AErros[k] = x.what();
      }
    }
  }
};

int Trabalhadores(size_t AEntradas) {
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  return static_cast<int>(std::min<size_t>(n, std::max<size_t>(AEntradas, 1)));
}

}  // namespace

TVerificacaoZip VerificarZip(const std::string& AArquivo, const TSenhaZip& ASenha,
                             const std::string& AEntradaFinal, size_t ATamanhoFinal,
                             const TChavesAesZip* AChaves) {
  const std::string prefixo = "Verificação do ZIP " + AArquivo + " falhou: ";
  std::optional<TLeitorZip> leitor;
  try {
    leitor.emplace(AArquivo, ASenha.Senha);
  } catch (const std::exception& e) {
    throw EvmErro(prefixo + e.what());
  }
  leitor->UsarChaves(AChaves);
  const std::vector<TEntradaZip>& entradas = leitor->Entradas();
  const size_t total = entradas.size();
  TVerificador verificador(*leitor, AEntradaFinal, ATamanhoFinal);
  std::string falha;
  std::mutex mutexFalha;
  std::atomic<size_t> proximo{0};
  auto relatar = [&](const TEntradaZip& e, const std::string& AErro) {
    if (AErro.empty()) return;
    std::lock_guard trava(mutexFalha);
    if (falha.empty()) falha = e.Nome + ": " + AErro;
    proximo = total;
  };
  auto trabalhar = [&] {
    try {
      TVerificador::TArea area;
      // Entries go out two at a time, so that two traditional ones read
      // whole are decrypted side by side.
      for (size_t i; (i = proximo.fetch_add(2)) < total;) {
        if (i + 1 < total && TVerificador::TradicionalInteira(entradas[i]) &&
            TVerificador::TradicionalInteira(entradas[i + 1])) {
          const TEntradaZip* par[2] = {&entradas[i], &entradas[i + 1]};
          std::string erros[2];
          verificador.LerParTradicional(par, area, erros);
          for (int k = 0; k < 2; ++k) relatar(*par[k], erros[k]);
          continue;
        }
        for (size_t j = i; j < std::min(i + 2, total); ++j)
          relatar(entradas[j], verificador.LerEntrada(entradas[j], area));
      }
    } catch (const std::exception& e) {
      std::lock_guard trava(mutexFalha);
      if (falha.empty()) falha = e.what();
      proximo = total;
    }
  };
  {
    std::vector<std::jthread> threads;
    for (int t = 1; t < Trabalhadores(total); ++t) threads.emplace_back(trabalhar);
    trabalhar();
  }
  if (!falha.empty()) throw EvmErro(prefixo + falha);
  TVerificacaoZip r;
  r.Entradas = total;
  r.Bytes = verificador.Bytes;
  r.Final = std::move(verificador.Final);
  return r;
}

}  // namespace velmarith
