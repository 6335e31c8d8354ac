// Entry point of the service program.
#include <csignal>
#include <clocale>
#include <unistd.h>

int main() {
  std::setlocale(LC_ALL, "");
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  sigprocmask(SIG_BLOCK, &sinais, nullptr);
  int sinal = 0;
  sigwait(&sinais, &sinal);
  return 0;
}
