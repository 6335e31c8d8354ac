#pragma once
// Platform layer of the command-line restore: Ctrl-C and SIGTERM as a
// cancel request, and whether the error stream is a terminal.

#include <atomic>
#include <thread>

namespace velmarith::plataforma {

// While it lives, an interrupt or termination signal sets AIndicador instead
// of ending the program, so the restore can undo what it made.
class TInterrupcaoComoCancelamento {
 public:
  explicit TInterrupcaoComoCancelamento(std::atomic<bool>& AIndicador);
  ~TInterrupcaoComoCancelamento();
  TInterrupcaoComoCancelamento(const TInterrupcaoComoCancelamento&) = delete;
  TInterrupcaoComoCancelamento& operator=(const TInterrupcaoComoCancelamento&) = delete;

 private:
  std::atomic<bool> FFim{false};
  std::thread FEspera;
};

// Whether the program's error output is a terminal (a person watches it).
bool ErroEhTerminal();

}  // namespace velmarith::plataforma
