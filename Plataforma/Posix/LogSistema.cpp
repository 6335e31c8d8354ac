// The syslog protocol on the local logger socket, which journald and rsyslog
// both serve. VELMARITH_SYSLOG_SOCKET names another socket (tests own one).
#include "Plataforma/LogSistema.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Plataforma/Terminal.h"

namespace velmarith::plataforma {
namespace {

constexpr int FACILIDADE_DAEMON = 3;

std::string CaminhoSocket() {
  const char* caminho = std::getenv("VELMARITH_SYSLOG_SOCKET");
  return caminho != nullptr && *caminho != '\0' ? caminho : "/dev/log";
}

// "Mmm dd hh:mm:ss" in local time, as the classic syslog header has it.
std::string Carimbo() {
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&agora, &local);
  static constexpr const char* MESES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char texto[32];
  std::snprintf(texto, sizeof texto, "%s %2d %02d:%02d:%02d", MESES[local.tm_mon], local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return texto;
}

// A service run by hand in a terminal shows its log there too: one line per
// record, the structured data left out. True when it was shown.
bool EcoarNoTerminal(const std::string& AFonte, TSeveridade ASeveridade,
                     const std::string& AMensagem) {
  if (!ErroEhTerminal()) return false;
  const char* nivel = ASeveridade == TSeveridade::Erro    ? "ERRO"
                      : ASeveridade == TSeveridade::Aviso ? "AVISO"
                                                          : "INFO";
  // From the start of the line, cleared: over a progress line being redrawn.
  std::fprintf(stderr, "\r\x1b[K%s %s %s: %s\n", Carimbo().c_str(), nivel, AFonte.c_str(),
               AMensagem.c_str());
  return true;
}

// No log socket answered (no syslog daemon, a container): the record goes
// to standard error, one line with its priority first as "<N>", which
// systemd's journal reads from a service's output; the init script keeps
// that output in a file under /var/log. Line breaks inside become blanks:
// one record, one line.
void GravarNaSaidaErro(const std::string& AFonte, TSeveridade ASeveridade,
                       const std::string& ADadosEstruturados, const std::string& AMensagem) {
  std::string linha = "<" + std::to_string(static_cast<int>(ASeveridade)) + ">" + Carimbo() + " " +
                      AFonte + "[" + std::to_string(::getpid()) + "]: " + ADadosEstruturados + " " +
                      AMensagem;
  for (char& c : linha)
    if (c == '\n' || c == '\r') c = ' ';
  linha += '\n';
  // One call per line: lines of several threads never mix.
  std::fputs(linha.c_str(), stderr);
  std::fflush(stderr);
}

// One datagram to the log socket; false when none answered.
bool EnviarAoSocket(const std::string& AFonte, TSeveridade ASeveridade,
                    const std::string& ADadosEstruturados, const std::string& AMensagem) {
  const std::string caminho = CaminhoSocket();
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  if (caminho.size() >= sizeof endereco.sun_path) return false;
  std::memcpy(endereco.sun_path, caminho.c_str(), caminho.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A log that stops reading (its queue full) must not stall the scheduler:
  // after a short wait the record is given up and reported as not written.
  const timeval espera{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &espera, sizeof espera);
  const int prioridade = FACILIDADE_DAEMON * 8 + static_cast<int>(ASeveridade);
  const std::string registro = "<" + std::to_string(prioridade) + ">" + Carimbo() + " " + AFonte +
                               "[" + std::to_string(::getpid()) + "]: " + ADadosEstruturados + " " +
                               AMensagem;
  const bool enviado =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0 &&
      ::send(fd, registro.data(), registro.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(registro.size());
  ::close(fd);
  return enviado;
}

}  // namespace

bool GravarLogSistema(const std::string& AFonte, TSeveridade ASeveridade,
                      const std::string& ADadosEstruturados, const std::string& AMensagem) {
  const bool noTerminal = EcoarNoTerminal(AFonte, ASeveridade, AMensagem);
  if (EnviarAoSocket(AFonte, ASeveridade, ADadosEstruturados, AMensagem)) return true;
  // Never lost: a person at the terminal has seen it already.
  if (!noTerminal) GravarNaSaidaErro(AFonte, ASeveridade, ADadosEstruturados, AMensagem);
  return false;
}

}  // namespace velmarith::plataforma
