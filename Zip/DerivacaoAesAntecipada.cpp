#include "Zip/DerivacaoAesAntecipada.h"

#include <algorithm>
#include <system_error>

namespace velmarith {

TDerivacaoAesAntecipada::TDerivacaoAesAntecipada(TLeitorZip& ALeitor, const std::string& ASenha)
    : FLeitor(ALeitor) {
  if (ASenha.empty()) return;
  for (const TEntradaZip& e : ALeitor.Entradas())
    if (e.Cifra == TCifraEntrada::Aes256) FItens.push_back({e.Indice});
  if (FItens.empty()) return;
  FChaves = std::make_unique<TChavesAesZip>(ASenha);
  FLeitor.UsarChaves(FChaves.get());
  const size_t nucleos = std::max(1u, std::thread::hardware_concurrency());
  const size_t trabalhadores = std::min(nucleos, FItens.size());
  try {
    for (size_t i = 0; i < trabalhadores; ++i) FTrabalhadores.emplace_back([this] { Trabalhar(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: the reader derives what they do not.
  }
}

TDerivacaoAesAntecipada::~TDerivacaoAesAntecipada() {
  {
    std::lock_guard trava(FMutex);
    FParar = true;
  }
  FTrabalho.notify_all();
  for (auto& t : FTrabalhadores)
    if (t.joinable()) t.join();
  FTrabalhadores.clear();
  if (FChaves) FLeitor.UsarChaves(nullptr);
}

void TDerivacaoAesAntecipada::Trabalhar() {
  std::unique_lock trava(FMutex);
  for (;;) {
    // Bounded: the reader moves on or the object stops.
    FTrabalho.wait(
        trava, [&] { return FParar || FProximo >= FItens.size() || FProximo < FLendo + JANELA; });
    if (FParar || FProximo >= FItens.size()) return;
    TItem& item = FItens[FProximo++];
    trava.unlock();
    try {
      const TEntradaZip& e = FLeitor.Entradas()[item.Indice];
      if (e.TamanhoGravado >= TCifraAesZip::ACRESCIMO) {
        FLeitor.LerGravado(e, FLeitor.InicioDados(e), item.Sal.data(), item.Sal.size());
        item.Lido = true;
        FChaves->Derivar(item.Sal.data());
      }
    } catch (const std::exception&) {
      // the reader meets the same fault when it opens the entry, and says so
    }
    trava.lock();
    item.Pronto = true;
    FPronto.notify_all();
    if (FProximo >= FItens.size()) FTrabalho.notify_all();
  }
}

void TDerivacaoAesAntecipada::Aguardar(const TEntradaZip& AEntrada) {
  if (FItens.empty()) return;
  const auto it = std::lower_bound(FItens.begin(), FItens.end(), AEntrada.Indice,
                                   [](const TItem& a, size_t i) { return a.Indice < i; });
  if (it == FItens.end() || it->Indice != AEntrada.Indice) return;
  const auto k = static_cast<size_t>(it - FItens.begin());
  std::unique_lock trava(FMutex);
  if (k > 0 && FItens[k - 1].Pronto && FItens[k - 1].Lido)
    FChaves->Retirar(FItens[k - 1].Sal.data());
  FLendo = std::max(FLendo, k);
  FTrabalho.notify_all();
  // Bounded: every item up to k is taken by a worker (k is inside the
  // window) and each is done in the time one derivation takes.
  FPronto.wait(trava, [&] { return FItens[k].Pronto || FTrabalhadores.empty(); });
}

}  // namespace velmarith
