/*
 * Writes a throwaway LSB init script under /etc/init.d for each object, runs its start and stop
 * actions with posix_spawn, and reads the daemon's pid back from /run. The script's start launches
 * a session leader that writes its pid to the .inicio file, sleeps the configured delay, then
 * writes the real pidfile. The destructor kills both groups and removes the script, both pidfiles
 * and any rc links named after the service.
 */
#include "ServicoInitTeste.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "PastaTemporaria.h"

extern char** environ;

namespace velmarith::testes {

namespace {

namespace fs = std::filesystem;

std::string TextoScript(const std::string& ANome, const std::string& ADescricao,
                        const TOpcoesServicoInit& AOpcoes) {
  // A nonzero FalhaInicio puts an exit before anything else in start, so no daemon is launched;
  // with 0 the line is empty.
  const std::string falha =
      AOpcoes.FalhaInicio ? "    exit " + std::to_string(AOpcoes.FalhaInicio) + "\n" : "";
  return "#!/bin/sh\n"
         "### BEGIN INIT INFO\n"
         "# Provides:          " +
         ANome +
         "\n"
         "# Required-Start:    " +
         AOpcoes.Requer +
         "\n"
         "# Required-Stop:     " +
         AOpcoes.Requer +
         "\n"
         "# Default-Start:     2 3 4 5\n"
         "# Default-Stop:      0 1 6\n"
         "# Short-Description: " +
         ADescricao +
         "\n"
         "### END INIT INFO\n"
         "PIDFILE=/run/" +
         ANome +
         ".pid\n"
         "ativo() { [ -f \"$PIDFILE\" ] && kill -0 \"$(cat \"$PIDFILE\")\" 2>/dev/null; }\n"
         "case \"$1\" in\n"
         "  start)\n" +
         falha +
         "    ativo && exit 0\n"
         "    setsid /bin/sh -c 'echo $$ > \"$0.inicio\"; sleep " +
         AOpcoes.AtrasoInicio +
         "; echo $$ > \"$0\"; exec sleep 100000' \"$PIDFILE\" </dev/null >/dev/null 2>&1 &\n"
         "    exit 0 ;;\n"
         "  stop)\n"
         "    for f in \"$PIDFILE\" \"$PIDFILE.inicio\"; do\n"
         "      [ -f \"$f\" ] && kill -TERM -\"$(cat \"$f\")\" 2>/dev/null\n"
         "    done\n"
         "    rm -f \"$PIDFILE\" \"$PIDFILE.inicio\"\n"
         "    exit 0 ;;\n"
         "  status)\n"
         "    ativo && exit 0\n"
         "    [ -f \"$PIDFILE\" ] && exit 1\n"
         "    exit 3 ;;\n"
         "  *) echo \"Usage: $0 {start|stop|status}\" >&2; exit 2 ;;\n"
         "esac\n";
}

}  // namespace

TServicoInitTeste::TServicoInitTeste(const TOpcoesServicoInit& AOpcoes) {
  // The counter keeps names apart between objects of one process, and the pid keeps them apart
  // between test programs running at once.
  static std::atomic<int> contador{0};
  FNome = "velmarith-teste-" + std::to_string(::getpid()) + "-" + std::to_string(++contador);
  FPidfile = "/run/" + FNome + ".pid";
  GravarBytes(Script(), TextoScript(FNome, Descricao(), AOpcoes));
  fs::permissions(Script(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

TServicoInitTeste::~TServicoInitTeste() {
  // The daemon leads a session of its own: its group also holds the sleep
  // of a start still under way.
  for (const std::string& arquivo : {FPidfile, FPidfile + ".inicio"}) {
    const std::string texto = LerBytes(arquivo);
    // Values of 1 or less are skipped: kill with -1 would signal every process, and with 0 it
    // would signal the test's own group.
    if (!texto.empty() && std::stol(texto) > 1)
      ::kill(-static_cast<pid_t>(std::stol(texto)), SIGKILL);
  }
  std::error_code erro;
  fs::remove(FPidfile, erro);
  fs::remove(FPidfile + ".inicio", erro);
  fs::remove(Script(), erro);
  for (const auto& pasta : fs::directory_iterator("/etc", erro)) {
    const std::string nome = pasta.path().filename().string();
    if (nome.rfind("rc", 0) != 0 || !pasta.is_directory(erro)) continue;
    for (const auto& link : fs::directory_iterator(pasta.path(), erro)) {
      const std::string l = link.path().filename().string();
      // Matches exactly three leading characters followed by the whole service name, the shape of
      // an rc link's start or kill prefix with its order number.
      if (l.size() == FNome.size() + 3 && l.compare(3, std::string::npos, FNome) == 0)
        fs::remove(link.path(), erro);
    }
  }
}

int TServicoInitTeste::Executar(const char* AAcao) const {
  const std::string script = Script();
  const char* argv[] = {script.c_str(), AAcao, nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, script.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    throw std::runtime_error("cannot run " + script);
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0) {
  }
  // A script ended by a signal reports -1.
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

void TServicoInitTeste::Iniciar() {
  Executar("start");
  // Polls every 10 ms for at most 500 rounds, about five seconds, so an AtrasoInicio longer than
  // that makes Iniciar throw.
  for (int i = 0; i < 500 && Pid() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (Pid() == 0) throw std::runtime_error(FNome + " did not start");
}

void TServicoInitTeste::Parar() { Executar("stop"); }

pid_t TServicoInitTeste::Pid() const {
  const std::string texto = LerBytes(FPidfile);
  if (texto.empty()) return 0;
  pid_t pid = static_cast<pid_t>(std::stol(texto));
  // Signal 0 only checks that the process exists, so a stale pidfile yields 0.
  return pid > 0 && ::kill(pid, 0) == 0 ? pid : 0;
}

}  // namespace velmarith::testes
