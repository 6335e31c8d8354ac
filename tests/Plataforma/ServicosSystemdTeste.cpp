// The systemd back end, end to end over D-Bus: against a stand-in manager on
// a private bus of the test's own, and against the real systemd where it is
// PID 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Comum/untServiceManager.h"
#include "Eventos/EventosBackup.h"
#include "Plataforma/Erros.h"

extern char** environ;

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TSistema = plataforma::TOpcoesControleServicos::TSistema;

// Returns the `what()` text of an `EvmErro` thrown by the action, or an empty string if the action
// throws nothing. Other exception types pass through.
std::string MensagemDe(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const EvmErro& erro) {
    return erro.what();
  }
  return "";
}

// Starts a helper program; its messages (dbus-daemon complains of fd limits)
// go to /dev/null.
pid_t Iniciar(const std::vector<std::string>& AArgumentos) {
  // The pointers refer into the caller's strings, which live until the spawn returns. The array is
  // null-terminated as `posix_spawn` needs.
  std::vector<char*> argv;
  for (const auto& a : AArgumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  ::posix_spawn_file_actions_init(&acoes);
  ::posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // `argv[0]` is used as a path with no PATH search, so callers pass full paths. A failed spawn
  // yields pid 0, which `Encerrar` ignores.
  if (::posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ) != 0) pid = 0;
  ::posix_spawn_file_actions_destroy(&acoes);
  return pid;
}

// Sends SIGTERM, then reaps the child so no zombie is left between tests.
void Encerrar(pid_t APid) {
  if (APid <= 0) return;
  ::kill(APid, SIGTERM);
  ::waitpid(APid, nullptr, 0);
}

// Polls every 10 ms for up to 500 tries, about five seconds, and returns as soon as the condition
// holds.
bool Aguardar(const std::function<bool()>& ACondicao) {
  for (int i = 0; i < 500; ++i) {
    if (ACondicao()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A private bus (dbus-daemon) with the stand-in manager on it.
class ServicosSystemdPrivado : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string soquete = FPasta / "bus";
    FEndereco = "unix:path=" + soquete;
    FDaemon = Iniciar(
        {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + FEndereco});
    ASSERT_TRUE(Aguardar([&] { return fs::exists(soquete); })) << "dbus-daemon did not start";
    FPeer = Iniciar({VELMARITH_PEER_SYSTEMD, FEndereco, FPasta / "pronto"});
    ASSERT_TRUE(Aguardar([&] { return fs::exists(FPasta / "pronto"); })) << "no stand-in manager";
  }
  // The manager is ended before the bus it is connected to.
  void TearDown() override {
    Encerrar(FPeer);
    Encerrar(FDaemon);
  }

  // Each call builds options that select systemd and point at the private bus, with the given wait
  // limit.
  plataforma::TOpcoesControleServicos Opcoes(std::chrono::milliseconds ALimite = 0ms) const {
    plataforma::TOpcoesControleServicos opcoes;
    opcoes.Sistema = TSistema::Systemd;
    opcoes.EnderecoBarramento = FEndereco;
    opcoes.LimiteEspera = ALimite;
    return opcoes;
  }

  testes::TPastaTemporaria FPasta;
  std::string FEndereco;
  pid_t FDaemon = 0;
  pid_t FPeer = 0;
};

TEST_F(ServicosSystemdPrivado, ListaUnidadesDeServicoComSeusEstados) {
  TServiceManager manager(Opcoes());
  manager.SetActive(true);
  // Loaded units and unit files alike; no template, no unit without a file,
  // no unit of another type.
  std::vector<std::string> nomes;
  for (int i = 0; i < manager.ServiceCount(); ++i)
    nomes.push_back(manager.Services(i).ServiceName());
  EXPECT_EQ(nomes, (std::vector<std::string>{"alfa", "beta", "capa", "delta", "epsilon", "eta",
                                             "gama", "teta", "zeta"}));
  EXPECT_EQ(manager.GetServiceByName("ALFA").DisplayName(), "Serviço Alfa");

  using A = TServiceAccept;
  // "alfa" is inactive and accepts nothing. For "beta", CanStop is true but CanFreeze is false,
  // giving stop and shutdown. The frozen "delta" reads as paused and accepts pause/continue.
  // "zeta" cannot stop, so only shutdown remains. "eta" is not loaded and reads as stopped.
  const struct {
    const char* nome;
    TServiceState estado;
    TServiceAccepts aceita;
  } casos[] = {
      {"alfa", TServiceState::ssStopped, {}},
      {"beta", TServiceState::ssRunning, {A::saStop, A::saShutdown}},
      {"delta", TServiceState::ssPaused, {A::saStop, A::saPauseContinue}},
      {"eta", TServiceState::ssStopped, {}},
      {"zeta", TServiceState::ssRunning, {A::saShutdown}},
  };
  for (const auto& caso : casos) {
    TServiceInfo& info = manager.GetServiceByName(caso.nome);
    EXPECT_EQ(info.State(), caso.estado) << caso.nome;
    EXPECT_EQ(info.Accepts(), caso.aceita) << caso.nome;
  }
  EXPECT_EQ(DescricaoEstado(manager.GetServiceByName("delta").State()), "Paudado");
  EXPECT_EQ(MensagemDe([&] { manager.GetServiceByName("epsilon").State(); }),
            "Service State unknown");
}

TEST_F(ServicosSystemdPrivado, ConfiguracaoEDependentes) {
  TServiceManager manager(Opcoes());
  manager.SetActive(true);
  // Expected from UnitFileState: enabled and enabled-runtime give automatic; disabled, static and
  // indirect give manual; masked gives disabled. Epsilon's "bad" raises an error.
  const std::pair<const char*, TServiceStartup> tipos[] = {
      {"alfa", TServiceStartup::ssAutomatic}, {"delta", TServiceStartup::ssAutomatic},
      {"beta", TServiceStartup::ssManual},    {"gama", TServiceStartup::ssManual},
      {"zeta", TServiceStartup::ssManual},    {"teta", TServiceStartup::ssDisabled},
  };
  for (const auto& [nome, tipo] : tipos)
    EXPECT_EQ(manager.GetServiceByName(nome).StartType(), tipo) << nome;
  EXPECT_EQ(MensagemDe([&] { manager.GetServiceByName("epsilon").StartType(); }),
            "Service Start Type unknown");

  TServiceInfo& alfa = manager.GetServiceByName("alfa");
  EXPECT_EQ(alfa.BinaryPath(), "/usr/sbin/alfad --config \"/etc/alfa/a b.conf\"");
  EXPECT_TRUE(alfa.OwnProcess());
  // "alfa" is RequiredBy "beta.service" and "multi-user.target", and only the service is expected
  // as a dependent. The dependent is expected to be the same object the name lookup returns.
  ASSERT_EQ(alfa.DependentCount(), 1) << "only services count";
  EXPECT_EQ(&alfa.GetDependent(0), &manager.GetServiceByName("beta"));
  EXPECT_EQ(manager.GetServiceByName("beta").DependentCount(), 0);
}

TEST_F(ServicosSystemdPrivado, IniciaPausaContinuaEPara) {
  TServiceManager manager(Opcoes());
  manager.SetActive(true);
  TServiceInfo& alfa = manager.GetServiceByName("alfa");
  alfa.SetLive(true);
  alfa.ServiceStart(true);
  EXPECT_EQ(alfa.State(), TServiceState::ssRunning);
  const std::pair<TServiceState, TServiceState> passos[] = {
      {TServiceState::ssPaused, TServiceState::ssPaused},
      {TServiceState::ssRunning, TServiceState::ssRunning},
      {TServiceState::ssStopped, TServiceState::ssStopped},
      {TServiceState::ssPaused, TServiceState::ssPaused},  // started, then frozen
      {TServiceState::ssStopped, TServiceState::ssStopped},
  };
  for (const auto& [pedido, resultado] : passos) {
    alfa.SetState(pedido);
    EXPECT_EQ(alfa.State(), resultado) << DescricaoEstado(pedido);
  }

  // Writing "stopped" while a slow stop is under way waits for its end.
  TServiceInfo& capa = manager.GetServiceByName("capa");
  capa.ServiceStop(false);
  const auto inicio = std::chrono::steady_clock::now();
  capa.SetState(TServiceState::ssStopped);
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 300ms);
  EXPECT_EQ(capa.State(), TServiceState::ssStopped);
}

// The 30 s limit is much longer than the 200 ms after which "gama" fails, so ending in under 5 s
// shows that the wait ended with the job.
TEST_F(ServicosSystemdPrivado, RecusasEFalhas) {
  TServiceManager manager(Opcoes(30s));
  manager.SetActive(true);

  // A start that fails ends the wait as soon as the job is over, not at the
  // time limit.
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(MensagemDe([&] { manager.GetServiceByName("gama").ServiceStart(true); }),
            "Service gama did not reach the running state: it is stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);

  try {
    manager.GetServiceByName("teta").ServiceStart(true);
    ADD_FAILURE() << "a masked unit started";
  } catch (const EOSError& erro) {
    EXPECT_NE(std::string(erro.what()).find("Unit teta.service is masked."), std::string::npos);
    EXPECT_EQ(std::string(erro.what()).rfind("System Error.  Code: ", 0), 0u);
  }
  EXPECT_NE(MensagemDe([&] {
              manager.GetServiceByName("beta").ServiceStart(false);
            }).find("already running"),
            std::string::npos);
  // "zeta" has CanStop false, and "beta" has CanFreeze false.
  EXPECT_EQ(MensagemDe([&] { manager.GetServiceByName("zeta").ServiceStop(true); }),
            "Service cannot be Stopped");
  EXPECT_EQ(MensagemDe([&] { manager.GetServiceByName("beta").ServicePause(true); }),
            "Service cannot be paused");
}

TEST_F(ServicosSystemdPrivado, TipoDeInicioEscritoPeloEstadoDoArquivo) {
  TServiceManager manager(Opcoes());
  manager.SetAllowLocking(true);
  manager.SetActive(true);
  TServiceInfo& alfa = manager.GetServiceByName("alfa");
  alfa.SetLive(true);
  for (TServiceStartup tipo :
       {TServiceStartup::ssManual, TServiceStartup::ssDisabled, TServiceStartup::ssAutomatic,
        TServiceStartup::ssDisabled, TServiceStartup::ssManual}) {
    alfa.SetStartType(tipo);
    EXPECT_EQ(alfa.StartType(), tipo) << "read back from the manager";
  }
}

TEST_F(ServicosSystemdPrivado, EventosPeloBarramento) {
  ExecutarEventos(
      {"STOP_SERVICE,BETA", "START_SERVICE,beta", "START_SERVICE,alfa", "STOP_SERVICE,delta"},
      Opcoes());
  TServiceManager manager(Opcoes());
  manager.SetActive(true);
  EXPECT_EQ(manager.GetServiceByName("beta").State(), TServiceState::ssRunning);
  EXPECT_EQ(manager.GetServiceByName("alfa").State(), TServiceState::ssRunning);
  EXPECT_EQ(manager.GetServiceByName("delta").State(), TServiceState::ssPaused)
      << "a paused service is left as it is";
  EXPECT_EQ(MensagemDe([&] { ExecutarEventos({"START_SERVICE,fantasma"}, Opcoes()); }),
            "Service not found");
}

// The real manager, where systemd runs the machine: a unit of a sleeping
// process under /run, removed afterwards.
TEST(ServicosSystemdReal, ParaEIniciaUmaUnidadeDeVerdade) {
  // The name of PID 1, read from procfs, decides whether the real manager is there to test
  // against.
  std::ifstream comm("/proc/1/comm");
  std::string init;
  std::getline(comm, init);
  if (init != "systemd") GTEST_SKIP() << "systemd is not PID 1 here";

  const std::string nome = "velmarith-teste-" + std::to_string(::getpid());
  // /run/systemd/system holds runtime units, so the file does not survive a reboot.
  const std::string arquivo = "/run/systemd/system/" + nome + ".service";
  std::ofstream(arquivo) << "[Unit]\nDescription=Velmarith teste\n[Service]\n"
                            "ExecStart=/bin/sleep 100000\n";
  // `daemon-reload` makes systemd read the new unit file before any call uses it.
  auto recarregar = [] { return Iniciar({"/bin/systemctl", "daemon-reload"}); };
  ::waitpid(recarregar(), nullptr, 0);
  // The destructor runs at scope end, even when an assertion returns early. It stops the unit,
  // removes its file and reloads systemd.
  struct TLimpeza {
    std::string nome, arquivo;
    std::function<pid_t()> recarregar;
    ~TLimpeza() {
      ::waitpid(Iniciar({"/bin/systemctl", "stop", nome + ".service"}), nullptr, 0);
      fs::remove(arquivo);
      ::waitpid(recarregar(), nullptr, 0);
    }
  } limpeza{nome, arquivo, recarregar};

  // No bus address is set here, unlike the private-bus tests.
  plataforma::TOpcoesControleServicos opcoes;
  opcoes.Sistema = TSistema::Systemd;
  // Start, stop, start leaves the unit running for the checks below.
  ExecutarEventos({"START_SERVICE," + nome, "STOP_SERVICE," + nome, "START_SERVICE," + nome},
                  opcoes);
  TServiceManager manager(opcoes);
  manager.SetActive(true);
  TServiceInfo& info = manager.GetServiceByName(nome);
  EXPECT_EQ(info.DisplayName(), "Velmarith teste");
  EXPECT_EQ(info.State(), TServiceState::ssRunning);
  info.ServiceStop(true);
  EXPECT_EQ(info.State(), TServiceState::ssStopped);
}

}  // namespace
}  // namespace velmarith
