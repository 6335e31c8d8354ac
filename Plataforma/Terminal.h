#pragma once
// Platform layer of the command-line programs: Ctrl-C and SIGTERM as a
// cancel request, whether a standard stream is a terminal, and a password
// typed without echo.

#include <atomic>
#include <string>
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

// Whether the program's standard input is a terminal (a person types).
bool EntradaEhTerminal();

// Shows APergunta on the error output and reads one line from the terminal
// on standard input with echo switched off (restored afterwards, also when
// the read fails). The line break is not part of the result. Raises
// ErroSistema when the terminal cannot be set, EvmErro at end of input.
std::string LerSenhaTerminal(const std::string& APergunta);

}  // namespace velmarith::plataforma
