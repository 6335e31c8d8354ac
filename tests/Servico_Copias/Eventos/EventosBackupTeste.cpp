// Backup event lists run against real services and real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServicoInitTeste.h"
#include "Eventos/EventosBackup.h"
#include "Plataforma/Erros.h"

extern char** environ;

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::GravarBytes;
using testes::TPastaTemporaria;
using testes::TServicoInitTeste;
using namespace std::chrono_literals;
using TLista = std::vector<std::string>;

// Options choosing init scripts as the service system; every event below runs with them.
plataforma::TOpcoesControleServicos ScriptsInit() {
  plataforma::TOpcoesControleServicos opcoes;
  opcoes.Sistema = plataforma::TOpcoesControleServicos::TSistema::ScriptsInit;
  return opcoes;
}

void Executar(const TLista& AEventos) { ExecutarEventos(AEventos, ScriptsInit()); }

// Returns the message of the EvmErro the list throws, or an empty string when it runs through; any
// exception that is not an EvmErro escapes and fails the test.
std::string ErroDe(const TLista& AEventos) {
  try {
    Executar(AEventos);
  } catch (const EvmErro& erro) {
    return erro.what();
  }
  return "";
}

// An executable script in the folder; its body runs under /bin/sh.
std::string Script(const TPastaTemporaria& APasta, const std::string& ANome,
                   const std::string& ACorpo) {
  const std::string caminho = APasta / ANome;
  // The shebang line comes first so the file can be run directly.
  GravarBytes(caminho, "#!/bin/sh\n" + ACorpo + "\n");
  fs::permissions(caminho, fs::perms::owner_all);
  return caminho;
}

// The bus path cannot exist, so any connection attempt fails; an empty list must return before
// trying.
TEST(ExecutarEventos, ListaVaziaNemSeConecta) {
  plataforma::TOpcoesControleServicos semServidor;
  semServidor.Sistema = plataforma::TOpcoesControleServicos::TSistema::Systemd;
  semServidor.EnderecoBarramento = "unix:path=/nonexistent/velmarith-bus";
  EXPECT_NO_THROW(ExecutarEventos({}, semServidor));
  // Any event, service or not, needs the connection first.
  EXPECT_THROW(ExecutarEventos({"EXEC,/bin/true"}, semServidor), EOSError);
}

// A new pid shows the stop finished before the start launched a fresh process.
TEST(ExecutarEventos, PararEIniciarOMesmoServico) {
  TServicoInitTeste servico;
  servico.Iniciar();
  const pid_t antes = servico.Pid();
  Executar({"STOP_SERVICE," + servico.Nome(), "START_SERVICE," + servico.Nome()});
  EXPECT_NE(servico.Pid(), 0);
  EXPECT_NE(servico.Pid(), antes) << "stopped, then started again";
}

// An unchanged pid shows START does not restart a running service, and STOP on a stopped one
// raises nothing.
TEST(ExecutarEventos, ServicoJaNoEstadoPedidoFicaComoEsta) {
  TServicoInitTeste ligado, desligado;
  ligado.Iniciar();
  const pid_t pid = ligado.Pid();
  Executar({"START_SERVICE," + ligado.Nome(), "STOP_SERVICE," + desligado.Nome()});
  EXPECT_EQ(ligado.Pid(), pid);
  EXPECT_EQ(desligado.Pid(), 0);
}

// Only the name is upper-cased; the event type must keep its exact case, as the next test shows.
TEST(ExecutarEventos, NomeDoServicoSemDiferencaDeCaixa) {
  TServicoInitTeste servico;
  std::string nome = servico.Nome();
  for (char& c : nome) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Executar({"START_SERVICE," + nome});
  EXPECT_NE(servico.Pid(), 0);
}

// Each failing event sits third among five markers, so markers 1 and 2 must exist and markers 4
// and 5 must not.
TEST(ExecutarEventos, PrimeiraFalhaEncerraALista) {
  TServicoInitTeste servico;
  const struct {
    std::string terceiro;
    std::string erro;
  } casos[] = {
      {"start_service," + servico.Nome(), "Evento desconhecido"},
      {"START_SERVICE ," + servico.Nome(), "Evento desconhecido"},
      {"START_SERVICE,nao-existe-" + servico.Nome(), "Service not found"},
      {"START_SERVICE",
       "Evento inválido, sem a vírgula entre o tipo e o argumento: \"START_SERVICE\""},
      {"", "Evento inválido, sem a vírgula entre o tipo e o argumento: \"\""},
  };
  for (const auto& caso : casos) {
    TPastaTemporaria pasta;
    auto marca = [&](int n) { return "EXEC,/bin/touch " + pasta / std::to_string(n); };
    EXPECT_EQ(ErroDe({marca(1), marca(2), caso.terceiro, marca(4), marca(5)}), caso.erro);
    EXPECT_TRUE(fs::exists(pasta / "1") && fs::exists(pasta / "2")) << caso.terceiro;
    EXPECT_FALSE(fs::exists(pasta / "4") || fs::exists(pasta / "5")) << caso.terceiro;
  }
  // No case reached the real service, not even the lower-case type that names it.
  EXPECT_EQ(servico.Pid(), 0);
}

// The script sleeps a second before writing its marker, so at least 900 ms elapsed shows EXEC
// waits; the failing and missing programs after it raise nothing.
TEST(ExecutarEventos, ExecAguardaOFimDoPrograma) {
  TPastaTemporaria pasta;
  const std::string script = Script(pasta, "antes.sh", "sleep 1\ntouch \"$0.feito\"");
  const auto inicio = std::chrono::steady_clock::now();
  Executar({"EXEC," + script, "EXEC,/bin/false", "EXEC," + pasta / "nao-existe"});
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 900ms);
  EXPECT_TRUE(fs::exists(script + ".feito"));
}

// A child running a copy of sleep under the given image name.
pid_t Dorminhoco(const std::string& AExecutavel) {
  // argv[0] is the copy's path, which gives the child that file's name; it sleeps 60 seconds
  // unless ended.
  const char* argv[] = {AExecutavel.c_str(), "60", nullptr};
  pid_t pid = 0;
  ::posix_spawn(&pid, AExecutavel.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
  return pid;
}

// Polls 300 times at 10 ms, about 3 seconds; a WNOHANG wait that returns the pid means the child
// exited, and that wait also reaps it.
bool MorreuEmSeguida(pid_t APid) {
  int estado = 0;
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(APid, &estado, WNOHANG) == APid) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(ExecutarEventos, TerminateEncerraSoOsDeMesmoNome) {
  TPastaTemporaria pasta;
  // The test's pid keeps the name unique to this run; outro differs only in the case of its first
  // letter.
  const std::string nome = "velmarith-dorme-" + std::to_string(::getpid());
  std::string outro = nome;
  outro[0] = 'V';
  fs::copy_file("/bin/sleep", pasta / nome);
  fs::copy_file("/bin/sleep", pasta / outro);
  // Two processes with one name check that every match is ended.
  const pid_t alvos[] = {Dorminhoco(pasta / nome), Dorminhoco(pasta / nome)};
  const pid_t poupado = Dorminhoco(pasta / outro);
  std::this_thread::sleep_for(100ms);  // until exec has given them their image

  // The EXEC after TERMINATE must still run.
  Executar({"TERMINATE," + nome, "EXEC,/bin/touch " + pasta / "depois"});
  EXPECT_TRUE(fs::exists(pasta / "depois"));
  for (pid_t pid : alvos) EXPECT_TRUE(MorreuEmSeguida(pid));
  EXPECT_EQ(::waitpid(poupado, nullptr, WNOHANG), 0) << "a name differing in case is spared";
  ::kill(poupado, SIGKILL);
  ::waitpid(poupado, nullptr, 0);
}

// Each argument holds shell syntax that would create invadido if a shell read it.
TEST(ExecutarEventos, ArgumentosNuncaChegamAUmShell) {
  TServicoInitTeste servico;
  TPastaTemporaria pasta;
  const std::string invasao = pasta / "invadido";
  const std::string estranho = Script(pasta, "a b;c$HOME'd\"e,f.sh", "touch \"$0.feito\"");
  Executar({"EXEC,/bin/echo $(touch " + invasao + ") `touch " + invasao + "`; touch " + invasao,
            "EXEC," + estranho, "TERMINATE,sleep; touch " + invasao});
  EXPECT_TRUE(fs::exists(estranho + ".feito")) << "the whole path, comma included, is one program";
  // The real service name with shell text appended is looked up whole and not found.
  for (const std::string& nome :
       TLista{servico.Nome() + ";touch " + invasao, servico.Nome() + " $(touch " + invasao + ")"}) {
    EXPECT_EQ(ErroDe({"START_SERVICE," + nome}), "Service not found");
  }
  EXPECT_FALSE(fs::exists(invasao));
  EXPECT_EQ(servico.Pid(), 0);
}

}  // namespace
}  // namespace velmarith
