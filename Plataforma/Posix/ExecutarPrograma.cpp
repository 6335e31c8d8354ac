// Runs a helper program of the service control (an init script,
// update-rc.d) with its arguments as they are: nothing reaches a shell.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "Plataforma/Posix/ServicosPosix.h"

namespace velmarith::plataforma {

namespace {

using namespace std::chrono_literals;

// Owns the file actions and attributes of one posix_spawn call: set up in the constructor,
// destroyed in the destructor, and never copied, so each is destroyed once.
class TAtributosSpawn {
 public:
  TAtributosSpawn() {
    ::posix_spawn_file_actions_init(&FAcoes);
    ::posix_spawnattr_init(&FAtributos);
    // Descriptors 0 to 2 of the child are opened on /dev/null, read-only for input and write-only
    // for output, so a helper never touches the caller's terminal or log.
    for (int fd = 0; fd <= 2; ++fd)
      ::posix_spawn_file_actions_addopen(&FAcoes, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    // A daemon an init script leaves behind must not keep our sockets and
    // files open, nor our blocked signals: the service host blocks SIGTERM.
    ::posix_spawn_file_actions_addclosefrom_np(&FAcoes, 3);
    sigset_t vazio, todos;
    ::sigemptyset(&vazio);
    ::sigfillset(&todos);
    ::posix_spawnattr_setsigmask(&FAtributos, &vazio);
    ::posix_spawnattr_setsigdefault(&FAtributos, &todos);
    ::posix_spawnattr_setflags(&FAtributos,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~TAtributosSpawn() {
    ::posix_spawn_file_actions_destroy(&FAcoes);
    ::posix_spawnattr_destroy(&FAtributos);
  }
  TAtributosSpawn(const TAtributosSpawn&) = delete;
  TAtributosSpawn& operator=(const TAtributosSpawn&) = delete;

  const posix_spawn_file_actions_t* Acoes() const { return &FAcoes; }
  const posix_spawnattr_t* Atributos() const { return &FAtributos; }

 private:
  posix_spawn_file_actions_t FAcoes;
  posix_spawnattr_t FAtributos;
};

// Follows the shell's convention: a child killed by signal 9 gives 128 + 9 = 137; anything neither
// exited nor signalled gives 255.
int StatusSaida(int AStatus) {
  if (WIFEXITED(AStatus)) return WEXITSTATUS(AStatus);
  if (WIFSIGNALED(AStatus)) return 128 + WTERMSIG(AStatus);
  return 255;
}

// The words are joined with single spaces, unquoted, for error texts only.
std::string LinhaComando(const std::vector<std::string>& AArgumentos) {
  std::string linha;
  for (const auto& argumento : AArgumentos) linha += (linha.empty() ? "" : " ") + argumento;
  return linha;
}

}  // namespace

int ExecutarPrograma(const std::vector<std::string>& AArgumentos,
                     std::chrono::milliseconds ALimite) {
  std::vector<char*> argv;
  // argv must end with nullptr. posix_spawn does not search PATH, so the first word has to be a
  // full path.
  for (const auto& argumento : AArgumentos) argv.push_back(const_cast<char*>(argumento.c_str()));
  argv.push_back(nullptr);
  // The child's whole environment is this one PATH, for the commands a script runs itself.
  std::string path = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  std::vector<char*> ambiente{path.data(), nullptr};

  TAtributosSpawn atributos;
  pid_t pid = 0;
  int erro = ::posix_spawn(&pid, argv[0], atributos.Acoes(), atributos.Atributos(), argv.data(),
                           ambiente.data());
  // posix_spawn returns its error number instead of setting errno.
  if (erro != 0) throw ErroServico(erro, TextoErroSistema(erro) + ": " + AArgumentos[0]);

  // The deadline uses the steady clock, so a change of the wall clock neither shortens nor
  // stretches the wait.
  const auto fim = std::chrono::steady_clock::now() + ALimite;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return StatusSaida(status);
    if (r < 0 && errno != EINTR) throw ErroSistema(errno);
    if (std::chrono::steady_clock::now() >= fim) {
      ::kill(-pid, SIGKILL);  // its own session: the group is the script and its children
      // The killed child is reaped, retrying on EINTR, so no zombie is left behind.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      // The seconds are truncated: a limit of 1500 ms is reported as 1.
      throw ErroServico(ETIMEDOUT, LinhaComando(AArgumentos) + " did not end within " +
                                       std::to_string(ALimite.count() / 1000) + " seconds");
    }
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace velmarith::plataforma
