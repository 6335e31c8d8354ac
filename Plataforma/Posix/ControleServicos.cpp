// Chooses the back end of the service control and connects to it.

#include "Plataforma/ControleServicos.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "Plataforma/Posix/ServicosPosix.h"

namespace velmarith::plataforma {

namespace {

using namespace std::chrono_literals;

// systemd owns the services only when it is the init process; a libsystemd
// on disk says nothing.
bool SystemdEmExecucao() {
  // The first line of /proc/1/comm names the init process; if the file cannot be read, nome stays
  // empty and the directory test below decides alone.
  std::ifstream comm("/proc/1/comm");
  std::string nome;
  std::getline(comm, nome);
  if (nome == "systemd") return true;
  std::error_code erro;
  // The error_code overload returns false on a failed stat instead of throwing, so a missing
  // /run/systemd/system simply means no systemd.
  return std::filesystem::is_directory("/run/systemd/system", erro);
}

bool EstaMaquina(const std::string& AMaquina) {
  // An empty name, "." or "localhost" in any letter case all mean this machine, with no lookup.
  if (AMaquina.empty() || AMaquina == "." || ::strcasecmp(AMaquina.c_str(), "localhost") == 0)
    return true;
  char nome[256] = {};
  // One byte is held back and the buffer starts zeroed, so the name stays terminated even when
  // gethostname truncates it; if the call fails, every other name is refused.
  if (::gethostname(nome, sizeof nome - 1) != 0) return false;
  return ::strcasecmp(AMaquina.c_str(), nome) == 0;
}

}  // namespace

// ErroServico(ENOTSUP, "x") builds the text "System Error.  Code: 95.\r\nx" on Linux.
EOSError ErroServico(int ACodigo, const std::string& ATexto) {
  return EOSError(ACodigo, "System Error.  Code: " + std::to_string(ACodigo) + ".\r\n" + ATexto);
}

std::unique_ptr<IControleServicos> AbrirControleServicos(const std::string& AMaquina,
                                                         const TOpcoesControleServicos& AOpcoes) {
  if (!EstaMaquina(AMaquina))
    throw ErroServico(ENOTSUP, "The services of another machine cannot be controlled: " + AMaquina);
  using TSistema = TOpcoesControleServicos::TSistema;
  TSistema sistema = AOpcoes.Sistema;
  // Automatico is resolved on every open, so the same options can choose another back end on
  // another machine.
  if (sistema == TSistema::Automatico)
    sistema = SystemdEmExecucao() ? TSistema::Systemd : TSistema::ScriptsInit;
  if (sistema == TSistema::Systemd)
    return AbrirControleSystemd(AOpcoes.EnderecoBarramento, AOpcoes.LimiteEspera);
  return AbrirControleScriptsInit(AOpcoes.LimiteEspera);
}

}  // namespace velmarith::plataforma
