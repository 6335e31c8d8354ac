#pragma once
// What a restore tells its caller while it runs and when it ends, and how
// the caller stops it. The caller's thread owns the callbacks; the restore
// calls them from its own thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Plataforma/Erros.h"

namespace velmarith {

struct TAcompanhamento {
  // Bytes of the backup read so far and their total (the SQL text, or the
  // files' contents), after every piece read.
  std::function<void(uint64_t AFeito, uint64_t ATotal)> Progresso;
  // Set by the caller to stop; the restore then undoes what it made and
  // raises EvmErro(MENSAGEM_RESTAURACAO_CANCELADA).
  const std::atomic<bool>* Cancelar = nullptr;
  // Polled as well, for callers whose stop request is a question (the
  // service's stop).
  std::function<bool()> Parar;

  bool Cancelado() const {
    return (Cancelar && Cancelar->load(std::memory_order_relaxed)) || (Parar && Parar());
  }
};

inline const char* const MENSAGEM_RESTAURACAO_CANCELADA = "Restauração cancelada";

// Raised when the caller cancelled a restore.
class ERestauracaoCancelada : public EvmErro {
 public:
  ERestauracaoCancelada() : EvmErro(MENSAGEM_RESTAURACAO_CANCELADA) {}
};

// Raised when the database or folder to restore into exists and the
// request did not ask to restore over it: the caller offers the way (the
// manager asks, the command line names --substituir).
class EDestinoExistente : public EvmErro {
 public:
  using EvmErro::EvmErro;
};

struct TRelatorioRestauracao {
  std::string Destino;  // the database or the folder restored into
  uint64_t Bytes = 0;
  uint64_t Itens = 0;  // statements run, or files and folders made
  double Segundos = 0;
  bool Banco = false;
  // Files restored without the set-uid, set-gid or sticky bits they were
  // saved with, relative to the folder.
  std::vector<std::string> BitsEspeciaisRetirados;
  // For the user: where, how much, how long; then which files lost their
  // special bits, when any did.
  std::string Texto() const;
};

// Seconds still needed at the pace so far; negative while unknown.
double SegundosRestantes(uint64_t AFeito, uint64_t ATotal, double ADecorrido);
// "1:05:09", "04:09": a duration for the user.
std::string TextoDuracao(double ASegundos);

}  // namespace velmarith
