// Registration of the service: a systemd unit where systemd runs the
// machine, an LSB init script otherwise.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Plataforma/Erros.h"
#include "Plataforma/HospedeiroServico.h"
#include "Plataforma/Posix/ServicosPosix.h"

namespace velmarith::plataforma {
namespace {

bool SystemdAtivo() {
  std::error_code erro;
  return std::filesystem::is_directory("/run/systemd/system", erro);
}

// systemctl, update-rc.d and the init script itself: run as the service
// control runs its helper programs, no shell in between.
constexpr std::chrono::minutes LIMITE_PROGRAMA{5};

// They run with a plain environment, so each is named by its full path.
const std::string UPDATE_RC_D = "/usr/sbin/update-rc.d";

std::string Systemctl() {
  std::error_code erro;
  return std::filesystem::exists("/usr/bin/systemctl", erro) ? "/usr/bin/systemctl"
                                                             : "/bin/systemctl";
}

int Executar(const std::vector<std::string>& AArgumentos) {
  return ExecutarPrograma(AArgumentos, LIMITE_PROGRAMA);
}

void ExigirSucesso(const std::vector<std::string>& AArgumentos) {
  const int codigo = Executar(AArgumentos);
  if (codigo != 0) {
    std::string linha;
    for (const auto& a : AArgumentos) linha += (linha.empty() ? "" : " ") + a;
    throw EvmErro(linha + " terminou com o código " + std::to_string(codigo));
  }
}

void Gravar(const std::string& ACaminho, const std::string& ATexto, mode_t AModo) {
  {
    std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
    arquivo << ATexto;
    if (!arquivo.flush()) throw EvmErro(ACaminho + ": " + TextoErroSistema(errno));
  }
  if (::chmod(ACaminho.c_str(), AModo) != 0)
    throw EvmErro(ACaminho + ": " + TextoErroSistema(errno));
}

// A word for sh inside single quotes: nothing in it is expanded.
std::string AspasShell(const std::string& ATexto) {
  std::string saida = "'";
  for (const char c : ATexto) saida += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return saida + "'";
}

// A word for a systemd command line inside double quotes.
std::string AspasSystemd(const std::string& ATexto) {
  std::string saida = "\"";
  for (const char c : ATexto) {
    if (c == '"' || c == '\\') saida += '\\';
    if (c == '%') saida += '%';
    saida += c;
  }
  return saida + "\"";
}

std::string ArquivoUnidade(const TRegistroServico& R) {
  return "/etc/systemd/system/" + R.Nome + ".service";
}

std::string ArquivoInit(const TRegistroServico& R) { return "/etc/init.d/" + R.Nome; }

}  // namespace

std::string TextoUnidadeSystemd(const TRegistroServico& R) {
  return "[Unit]\n"
         "Description=" +
         R.NomeExibicao +
         "\n"
         "Documentation=man:Servico_Copias(8)\n"
         "Wants=network-online.target\n"
         "After=network-online.target mariadb.service mysql.service\n"
         "\n"
         "[Service]\n"
         // Started once it serves: a start that fails (another instance
         // holds its files) is reported as a failed start.
         "Type=notify\n"
         "NotifyAccess=main\n"
         "ExecStart=" +
         AspasSystemd(R.Executavel) +
         "\n"
         "Restart=on-failure\n"
         // The stop request reaches the service alone; programs its events
         // started are ended only when it has finished.
         "KillMode=mixed\n"
         // The archives and dumps being built lie in a temporary folder no
         // other account can see.
         "PrivateTmp=yes\n"
         // Its memory holds the archives' and databases' passwords.
         "LimitCORE=0\n"
         "TimeoutStopSec=" +
         std::to_string(R.SegundosParaParar) + "\n" +
         // What the service never needs, while it still reads any source,
         // writes its destinations and INI files, and its events still run
         // commands as root, mount disks and stop or start other services.
         // What is left out, and why, is in docs/DECISOES.md.
         "ProtectSystem=full\n"
         "ReadWritePaths=" +
         AspasSystemd("-" + R.PastaDados) +
         "\n"
         "ProtectKernelTunables=yes\n"
         "ProtectKernelModules=yes\n"
         "ProtectKernelLogs=yes\n"
         "ProtectControlGroups=yes\n"
         "ProtectClock=yes\n"
         "ProtectHostname=yes\n"
         "RestrictSUIDSGID=yes\n"
         "RestrictRealtime=yes\n"
         "LockPersonality=yes\n"
         "NoNewPrivileges=yes\n"
         "SystemCallArchitectures=native\n"
         "SystemCallFilter=~@cpu-emulation @obsolete @swap\n"
         "CapabilityBoundingSet=~CAP_SYS_PACCT CAP_LINUX_IMMUTABLE CAP_BPF CAP_SYS_TTY_CONFIG "
         "CAP_BLOCK_SUSPEND CAP_MAC_ADMIN CAP_MAC_OVERRIDE CAP_AUDIT_CONTROL CAP_AUDIT_READ "
         "CAP_LEASE CAP_WAKE_ALARM CAP_SYSLOG\n"
         "UMask=0077\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string TextoScriptInit(const TRegistroServico& R) {
  return "#!/bin/sh\n"
         "### BEGIN INIT INFO\n"
         "# Provides:          " +
         R.Nome +
         "\n"
         "# Required-Start:    $local_fs $remote_fs $network $syslog\n"
         "# Required-Stop:     $local_fs $remote_fs $network $syslog\n"
         "# Should-Start:      mariadb mysql\n"
         "# Should-Stop:       mariadb mysql\n"
         "# Default-Start:     2 3 4 5\n"
         "# Default-Stop:      0 1 6\n"
         "# Short-Description: " +
         R.NomeExibicao +
         "\n"
         "### END INIT INFO\n"
         // The system's helpers: on a systemd machine they hand the request
         // to the unit of the same name.
         ". /lib/lsb/init-functions\n"
         "DAEMON=" +
         AspasShell(R.Executavel) +
         "\n"
         "PIDFILE=/run/" +
         R.Nome +
         ".pid\n"
         "NAME=" +
         AspasShell(R.Nome) +
         "\n"
         "DESC=" +
         AspasShell(R.NomeExibicao) +
         "\n"
         // The service's output: its log lines when no system log answers.
         "LOG=/var/log/" +
         R.Nome +
         ".log\n"
         "case \"$1\" in\n"
         "  start)\n"
         // The script outlives a removed program (a package's configuration
         // file): booting then starts nothing and fails nothing.
         "    [ -x \"$DAEMON\" ] || exit 0\n"
         "    log_daemon_msg \"Starting $DESC\" \"$NAME\"\n"
         // Error texts name tasks and servers: not for every account.
         "    [ -e \"$LOG\" ] || install -m 0640 /dev/null \"$LOG\"\n"
         // Waits until the service says it serves, or says why it will not
         // (another instance holds its files, the data folder is closed).
         "    start-stop-daemon --start --quiet --oknodo --background --make-pidfile \\\n"
         "      --pidfile \"$PIDFILE\" --output \"$LOG\" --exec \"$DAEMON\" \\\n"
         "      --notify-await --notify-timeout 60\n"
         "    CODIGO=$?\n"
         "    log_end_msg $CODIGO\n"
         "    [ $CODIGO = 0 ] || log_failure_msg \"$NAME did not start: see $LOG\"\n"
         "    exit $CODIGO\n"
         "    ;;\n"
         "  stop)\n"
         "    log_daemon_msg \"Stopping $DESC\" \"$NAME\"\n"
         "    start-stop-daemon --stop --quiet --oknodo --retry=TERM/" +
         std::to_string(R.SegundosParaParar) +
         "/KILL/5 \\\n"
         "      --pidfile \"$PIDFILE\" --remove-pidfile\n"
         "    log_end_msg $?\n"
         "    ;;\n"
         "  status)\n"
         "    status_of_proc -p \"$PIDFILE\" \"$DAEMON\" \"$NAME\"\n"
         "    exit $?\n"
         "    ;;\n"
         "  restart|force-reload)\n"
         "    \"$0\" stop && \"$0\" start\n"
         "    ;;\n"
         "  *)\n"
         "    echo \"Usage: $0 {start|stop|status|restart|force-reload}\" >&2\n"
         "    exit 2\n"
         "    ;;\n"
         "esac\n";
}

std::string ArquivoDoServicoEmPacote(const TRegistroServico& R) {
  const std::string dpkgQuery = "/usr/bin/dpkg-query";
  std::error_code erro;
  if (!std::filesystem::exists(dpkgQuery, erro)) return {};
  for (const std::string& arquivo :
       {ArquivoInit(R), "/lib/systemd/system/" + R.Nome + ".service",
        "/usr/lib/systemd/system/" + R.Nome + ".service", ArquivoUnidade(R)}) {
    if (!std::filesystem::exists(arquivo, erro)) continue;
    try {
      // An absolute path is matched whole: 0 when a package owns it.
      if (Executar({dpkgQuery, "--search", arquivo}) == 0) return arquivo;
    } catch (const EOSError&) {
      return {};
    }
  }
  return {};
}

void InstalarServico(const TRegistroServico& R) {
  if (SystemdAtivo()) {
    Gravar(ArquivoUnidade(R), TextoUnidadeSystemd(R), 0644);
    ExigirSucesso({Systemctl(), "daemon-reload"});
    ExigirSucesso({Systemctl(), "enable", R.Nome + ".service"});
    return;
  }
  Gravar(ArquivoInit(R), TextoScriptInit(R), 0755);
  ExigirSucesso({UPDATE_RC_D, R.Nome, "defaults"});
}

void DesinstalarServico(const TRegistroServico& R) {
  if (SystemdAtivo()) {
    if (!std::filesystem::exists(ArquivoUnidade(R))) throw EvmErro(TextoErroSistema(ENOENT));
    Executar({Systemctl(), "disable", "--now", R.Nome + ".service"});
    std::filesystem::remove(ArquivoUnidade(R));
    ExigirSucesso({Systemctl(), "daemon-reload"});
    return;
  }
  const std::string script = ArquivoInit(R);
  if (!std::filesystem::exists(script)) throw EvmErro(TextoErroSistema(ENOENT));
  Executar({script, "stop"});
  ExigirSucesso({UPDATE_RC_D, "-f", R.Nome, "remove"});
  std::filesystem::remove(script);
}

}  // namespace velmarith::plataforma
