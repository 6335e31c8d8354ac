#include "Arquivos/CopiaParalela.h"

#include <algorithm>
#include <atomic>

#include "Arquivos/AvisosCopia.h"
#include "Arquivos/RegistroCopia.h"
#include "Comum/Cancelamento.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// The walk keeps about this many files queued and copies files itself
// beyond it: enough that a worker finds one whenever it is free (a worker
// that waits costs a wake-up, more than many a small file's copy), and
// the walk never waits for room.
constexpr size_t FILA_ALVO = 32;
// A worker that waits is woken once this many files wait for it (or at the
// end): where the walk is slower than the copy (many folders of few small
// files) a wake-up per file would cost more than the file's copy.
constexpr size_t LOTE = 8;

// The walk's thread is one of the copiers: one worker fewer than cores, so
// no thread waits for a core while another holds it.
size_t Trabalhadores() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1; }

}  // namespace

// A folder being copied. It holds one count for the walk while the walk is
// inside it, one for each of its files handed over and not yet copied, and
// one for each of its sub-folders not yet complete; at zero it is complete.
struct TCopiaParalela::TPasta {
  fs::path Origem, Destino;
  bool Nova;
  std::shared_ptr<TPasta> Pai;
  std::atomic<int> Pendentes{1};
};

TCopiaParalela::TCopiaParalela(TOperacoesCopia AOperacoes, bool ARaizNova, TAvisosCopia* AAvisos,
                               TRegistroCopia* ARegistro, const TCancelamento* ACancelamento)
    : FOperacoes(std::move(AOperacoes)),
      FAvisos(AAvisos),
      FRegistro(ARegistro),
      FCancelamento(ACancelamento),
      FRaizNova(ARaizNova) {
  const size_t n = Trabalhadores();
  try {
    for (size_t i = 0; i < n; ++i) FTrabalhadores.emplace_back([this] { Trabalhar(); });
  } catch (...) {
    Parar();
    throw;
  }
}

TCopiaParalela::~TCopiaParalela() { Parar(); }

void TCopiaParalela::Parar() {
  {
    std::lock_guard<std::mutex> trava(FMutex);
    FFila.clear();  // dropped: never started, so nothing of them is on disk
    FEncerrar = true;
  }
  FTrabalho.notify_all();
  for (auto& t : FTrabalhadores)
    if (t.joinable()) t.join();
  FTrabalhadores.clear();
}

bool TCopiaParalela::Interrompida() const {
  return FErro || (FCancelamento && FCancelamento->Cancelado());
}

void TCopiaParalela::EntrarPasta(const fs::path& AOrigem, const fs::path& ADestino, bool ANova) {
  auto pasta = std::make_shared<TPasta>();
  pasta->Origem = AOrigem;
  pasta->Destino = ADestino;
  pasta->Nova = ANova;
  if (!FPilha.empty()) {
    pasta->Pai = FPilha.back();
    ++pasta->Pai->Pendentes;
  }
  FPilha.push_back(std::move(pasta));
}

void TCopiaParalela::SairPasta() {
  auto pasta = std::move(FPilha.back());
  FPilha.pop_back();
  Liberar(pasta, true);
}

void TCopiaParalela::Liberar(const std::shared_ptr<TPasta>& APasta, bool AAplicar) {
  // A folder completed completes its parent in turn when it was the last
  // thing the parent waited for.
  for (TPasta* pasta = APasta.get(); pasta && --pasta->Pendentes == 0; pasta = pasta->Pai.get())
    if (AAplicar) FOperacoes.AtributosPasta(pasta->Origem, pasta->Destino);
}

void TCopiaParalela::Arquivo(const fs::path& AOrigem, const fs::path& ADestino) {
  std::shared_ptr<TPasta> pasta = FPilha.empty() ? nullptr : FPilha.back();
  TItem proprio;
  bool copiar = false, acordar = false;
  {
    std::lock_guard<std::mutex> trava(FMutex);
    if (FErro) std::rethrow_exception(FErro);
    VerificarCancelamento(FCancelamento);
    if (pasta) ++pasta->Pendentes;
    FFila.push_back({AOrigem, ADestino, std::move(pasta), FOrdem++});
    if (FFila.size() > FILA_ALVO || FTrabalhadores.empty()) {
      proprio = std::move(FFila.front());
      FFila.pop_front();
      copiar = true;
    }
    acordar = FOciosos > 0 && FFila.size() == LOTE;
  }
  if (acordar) FTrabalho.notify_one();
  if (!copiar) return;
  Copiar(proprio);
  Liberar(proprio.Pasta, true);
}

void TCopiaParalela::Ilegivel(const fs::path& ACaminho, int ACodigo) {
  std::lock_guard<std::mutex> trava(FMutex);
  FAvisosPendentes.push_back({FOrdem++, ACaminho.string(), {TDesfechoCopia::Ilegivel, ACodigo}});
}

bool TCopiaParalela::Retirar(TItem& AItem, bool AEsperar) {
  std::unique_lock<std::mutex> trava(FMutex);
  if (AEsperar) {
    ++FOciosos;
    FTrabalho.wait(trava, [&] { return FEncerrar || FFila.size() >= LOTE; });
    --FOciosos;
  }
  if (FFila.empty()) return false;
  AItem = std::move(FFila.front());
  FFila.pop_front();
  return true;
}

void TCopiaParalela::Trabalhar() {
  for (TItem item; Retirar(item, true);) {
    const bool copiar = !Parada();
    if (copiar) Copiar(item);
    Liberar(item.Pasta, copiar);
  }
}

bool TCopiaParalela::Parada() const {
  std::lock_guard<std::mutex> trava(FMutex);
  return Interrompida();
}

void TCopiaParalela::Copiar(const TItem& AItem) {
  try {
    const bool nova = AItem.Pasta ? AItem.Pasta->Nova : FRaizNova;
    const TDesfechoCopia desfecho = FOperacoes.Arquivo(AItem.Origem, AItem.Destino, nova);
    std::lock_guard<std::mutex> trava(FMutex);
    if (desfecho.Tipo != TDesfechoCopia::Copiado)
      FAvisosPendentes.push_back({AItem.Ordem, AItem.Origem.string(), desfecho});
    else if (FRegistro)
      FRegistro->Anotar(AItem.Destino.native(), desfecho.Tamanho, desfecho.Crc);
  } catch (...) {
    std::lock_guard<std::mutex> trava(FMutex);
    if (!FErro) FErro = std::current_exception();
  }
}

void TCopiaParalela::Concluir() {
  {
    std::lock_guard<std::mutex> trava(FMutex);
    FEncerrar = true;  // the workers empty the queue, then end
  }
  FTrabalho.notify_all();
  // The walk's thread helps to empty it.
  for (TItem item; !Parada() && Retirar(item, false);) {
    Copiar(item);
    Liberar(item.Pasta, true);
  }
  for (auto& t : FTrabalhadores) t.join();
  FTrabalhadores.clear();
  if (FErro) std::rethrow_exception(FErro);
  VerificarCancelamento(FCancelamento);
  std::sort(FAvisosPendentes.begin(), FAvisosPendentes.end(),
            [](const TAviso& a, const TAviso& b) { return a.Ordem < b.Ordem; });
  if (FAvisos)
    for (const auto& aviso : FAvisosPendentes) {
      if (aviso.Desfecho.Tipo == TDesfechoCopia::Ilegivel)
        FAvisos->Ilegivel(aviso.Caminho, aviso.Desfecho.Codigo);
      else
        FAvisos->Alterado(aviso.Caminho);
    }
  FAvisosPendentes.clear();
}

}  // namespace velmarith
