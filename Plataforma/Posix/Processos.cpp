/*
 * Starts, waits for, lists and kills processes through posix_spawn, waitpid, kill and /proc.
 * IniciarProcesso splits a command line with DividirLinhaComando, then spawns the program, found
 * through PATH, in a new session with its standard streams on /dev/null. The pid it returns is
 * what AguardarProcesso, ProcessoTerminou and EncerrarGrupoProcessos take. ListarProcessos walks
 * the numeric entries of /proc and names each process by its executable link, or else by the first
 * word of its command line.
 */
#include "Plataforma/Processos.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "Plataforma/Erros.h"

// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;

namespace velmarith::plataforma {
namespace {

// The kernel appends " (deleted)" to the exe link when the binary was removed or replaced; that is
// stripped before keeping what follows the last slash, so "/usr/bin/foo (deleted)" gives "foo".
std::string NomeDoArquivo(std::string ACaminho) {
  const std::string apagado = " (deleted)";
  if (ACaminho.ends_with(apagado)) ACaminho.resize(ACaminho.size() - apagado.size());
  const size_t barra = ACaminho.rfind('/');
  return barra == std::string::npos ? ACaminho : ACaminho.substr(barra + 1);
}

std::string NomeImagem(const std::string& APid) {
  char destino[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length; when it
  // fails, for example without permission, the command line is tried instead.
  const ssize_t n = ::readlink(("/proc/" + APid + "/exe").c_str(), destino, sizeof destino - 1);
  if (n > 0) return NomeDoArquivo(std::string(destino, static_cast<size_t>(n)));
  std::ifstream linha("/proc/" + APid + "/cmdline", std::ios::binary);
  std::string primeira;
  // cmdline holds the arguments separated by NULs, so this reads argv[0]; an empty result leaves
  // the process nameless and ListarProcessos drops it.
  std::getline(linha, primeira, '\0');
  return primeira.empty() ? std::string() : NomeDoArquivo(primeira);
}

bool ArquivoExiste(const std::string& ACaminho) {
  struct stat info {};
  return ::stat(ACaminho.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// A line that names an existing regular file as a whole is one argument, so a path with spaces
// needs no quotes. Otherwise it splits on spaces and tabs: double quotes group words, "" inside
// quotes is a literal quote, and backslashes are literal except before a quote, where each pair
// gives one backslash and an odd one escapes the quote. Example: a\\\"b has three backslashes
// before the quote and gives a\"b.
std::vector<std::string> DividirLinhaComando(const std::string& ALinha) {
  if (ArquivoExiste(ALinha)) return {ALinha};
  std::vector<std::string> argumentos;
  size_t i = 0;
  const size_t n = ALinha.size();
  while (i < n) {
    while (i < n && (ALinha[i] == ' ' || ALinha[i] == '\t')) ++i;
    if (i >= n) break;
    std::string argumento;
    bool entreAspas = false;
    for (; i < n; ++i) {
      const char c = ALinha[i];
      if (!entreAspas && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        // Backslashes are literal unless a quote follows them.
        size_t barras = 0;
        while (i < n && ALinha[i] == '\\') ++barras, ++i;
        // i now points past the run of backslashes.
        if (i < n && ALinha[i] == '"') {
          argumento.append(barras / 2, '\\');
          if (barras % 2 == 1) {
            argumento += '"';
            // The escaped quote is consumed by the loop's ++i.
            continue;
          }
        } else {
          argumento.append(barras, '\\');
        }
        // Steps back so the loop's ++i lands on the character after the backslashes, which is then
        // handled normally, for instance as an opening or closing quote.
        --i;
        continue;
      }
      if (c == '"') {
        if (entreAspas && i + 1 < n && ALinha[i + 1] == '"') {
          argumento += '"';
          ++i;
        } else {
          entreAspas = !entreAspas;
        }
        continue;
      }
      argumento += c;
    }
    // A bare "" yields an empty argument; trailing blanks add none, because the outer loop breaks
    // first.
    argumentos.push_back(std::move(argumento));
  }
  return argumentos;
}

// Returns the child's pid, or nullopt when there is no program name or the spawn fails. The argv
// pointers point into argumentos, which lives until the call returns.
std::optional<int> IniciarProcesso(const std::string& ALinhaComando) {
  const auto argumentos = DividirLinhaComando(ALinhaComando);
  if (argumentos.empty() || argumentos.front().empty()) return std::nullopt;
  std::vector<char*> argv;
  for (const auto& argumento : argumentos) argv.push_back(const_cast<char*>(argumento.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // In the child, descriptor 0 is reopened read-only and 1 and 2 write-only on /dev/null.
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&acoes, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  // A session of its own: no controlling terminal, and the service's
  // blocked signals are not inherited.
  sigset_t nenhum;
  sigemptyset(&nenhum);
  posix_spawnattr_setsigmask(&atributos, &nenhum);
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  // posix_spawnp returns an error number rather than setting errno.
  const int erro = ::posix_spawnp(&pid, argv.front(), &acoes, &atributos, argv.data(), environ);
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acoes);
  if (erro != 0) return std::nullopt;
  return pid;
}

// Blocks until the child ends and retries on EINTR; the exit status is discarded, and any other
// error also ends the wait.
void AguardarProcesso(int APid) {
  int estado = 0;
  while (::waitpid(APid, &estado, 0) < 0 && errno == EINTR) {
  }
}

// WNOHANG makes a return of 0 mean the child still runs. A successful call reaps the child, so a
// later call gets ECHILD, which also reads as ended.
bool ProcessoTerminou(int APid) {
  int estado = 0;
  for (;;) {
    const pid_t r = ::waitpid(APid, &estado, WNOHANG);
    if (r == 0) return false;
    if (r > 0 || errno != EINTR) return true;  // ECHILD: reaped already
  }
}

// The negative pid signals the whole process group. A child started by IniciarProcesso leads its
// own session, so its pid is its group id. On ESRCH or EPERM the single process is tried; other
// errors are raised.
bool EncerrarGrupoProcessos(int APid) {
  if (::kill(-static_cast<pid_t>(APid), SIGKILL) == 0) return true;
  if (errno == ESRCH || errno == EPERM) return ::kill(static_cast<pid_t>(APid), SIGKILL) == 0;
  throw ErroSistema(errno);
}

// An unreadable /proc gives an empty list. A process that exits between readdir and readlink has
// no name and is skipped.
std::vector<TProcesso> ListarProcessos() {
  std::vector<TProcesso> processos;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processos;
  while (const dirent* entrada = ::readdir(proc)) {
    const std::string nome = entrada->d_name;
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string imagem = NomeImagem(nome);
    if (!imagem.empty()) {
      processos.push_back({static_cast<uint32_t>(std::stoul(nome)), std::move(imagem)});
    }
  }
  ::closedir(proc);
  return processos;
}

int64_t ProcessoAtual() { return ::getpid(); }

// Kills only that one process; a missing or forbidden process gives false, and other errors are
// raised.
bool EncerrarProcesso(uint32_t APid) {
  if (::kill(static_cast<pid_t>(APid), SIGKILL) == 0) return true;
  if (errno == ESRCH || errno == EPERM) return false;
  throw ErroSistema(errno);
}

}  // namespace velmarith::plataforma
