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

#include "Plataforma/ArquivoLeitura.h"
#include "Plataforma/ArquivoTransbordo.h"
#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/DeflateEncadeado.h"

namespace velmarith {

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
  {
    std::lock_guard trava(FMutexPedacos);
    FParado = true;
  }
  FPedacos.notify_all();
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
