/*
 * Runs queued jobs one at a time on its own thread. Enfileirar appends a section's run, and
 * Trabalhar pops it and runs it with the mutex released. FOcupada and FMudou let Ociosa and
 * AguardarOciosa tell when the queue is empty and nothing runs.
 */
#include "Execucao/FilaArquivos.h"

#include <algorithm>

namespace velmarith {

TFilaArquivos::TFilaArquivos() : FTrabalhador([this] { Trabalhar(); }) {}

TFilaArquivos::~TFilaArquivos() {
  {
    std::lock_guard trava(FMutex);
    FFila.clear();
    // Runs still waiting are dropped. One already running finishes before join returns, because
    // the worker checks FEncerrar only between runs.
    FEncerrar = true;
  }
  FMudou.notify_all();
  FTrabalhador.join();
}

void TFilaArquivos::Trabalhar() {
  std::unique_lock trava(FMutex);
  for (;;) {
    FMudou.wait(trava, [this] { return FEncerrar || !FFila.empty(); });
    // Checked before the queue, so a closing queue starts nothing more even if runs remain.
    if (FEncerrar) return;
    TExecucao execucao = std::move(FFila.front().second);
    FFila.pop_front();
    FOcupada = true;
    // Unlocked during the run so that other threads can queue, remove or query meanwhile.
    trava.unlock();
    execucao();
    execucao = nullptr;  // what the run holds goes before the queue says it is idle
    trava.lock();
    FOcupada = false;
    FMudou.notify_all();
  }
}

bool TFilaArquivos::Enfileirar(const std::string& ASecao, TExecucao AExecucao) {
  {
    std::lock_guard trava(FMutex);
    // The running run was already popped, so a section may be queued again while its previous run
    // is still going.
    if (FEncerrar || std::any_of(FFila.begin(), FFila.end(),
                                 [&](const auto& AItem) { return AItem.first == ASecao; }))
      return false;
    FFila.emplace_back(ASecao, std::move(AExecucao));
  }
  FMudou.notify_all();
  return true;
}

bool TFilaArquivos::Aguardando(const std::string& ASecao) const {
  std::lock_guard trava(FMutex);
  return std::any_of(FFila.begin(), FFila.end(),
                     [&](const auto& AItem) { return AItem.first == ASecao; });
}

bool TFilaArquivos::Remover(const std::string& ASecao) {
  {
    std::lock_guard trava(FMutex);
    const auto item = std::find_if(FFila.begin(), FFila.end(),
                                   [&](const auto& AItem) { return AItem.first == ASecao; });
    if (item == FFila.end()) return false;
    FFila.erase(item);
  }
  FMudou.notify_all();
  return true;
}

bool TFilaArquivos::Ociosa() const {
  std::lock_guard trava(FMutex);
  return FFila.empty() && !FOcupada;
}

std::vector<std::string> TFilaArquivos::Descartar() {
  std::vector<std::string> secoes;
  {
    std::lock_guard trava(FMutex);
    for (const auto& item : FFila) secoes.push_back(item.first);
    FFila.clear();
  }
  FMudou.notify_all();
  return secoes;
}

bool TFilaArquivos::AguardarOciosa(std::chrono::milliseconds ALimite) const {
  std::unique_lock trava(FMutex);
  return FMudou.wait_for(trava, ALimite, [this] { return FFila.empty() && !FOcupada; });
}

}  // namespace velmarith
