// The service control wrapper over real init scripts of a test daemon.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "Apoio/ServicoInitTeste.h"
#include "Comum/untServiceManager.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::TOpcoesServicoInit;
using testes::TServicoInitTeste;
using namespace std::chrono_literals;

// Options that select init scripts as the service system; ALimite becomes LimiteEspera, the bound
// on waits for a state.
plataforma::TOpcoesControleServicos ScriptsInit(std::chrono::milliseconds ALimite = 0ms) {
  plataforma::TOpcoesControleServicos opcoes;
  opcoes.Sistema = plataforma::TOpcoesControleServicos::TSistema::ScriptsInit;
  opcoes.LimiteEspera = ALimite;
  return opcoes;
}

// Each char is cast to unsigned char before toupper, since a negative char value is not a valid
// argument to it.
std::string Maiusculas(std::string ATexto) {
  for (char& c : ATexto) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ATexto;
}

// The message of the EvmErro that AAcao raises ("" when none).
std::string MensagemDe(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const EvmErro& erro) {
    return erro.what();
  }
  return "";
}

// The list exists only while active. Lookups ignore case, and Services(Index()) gives back the
// same object. A running service accepts stop and shutdown, and a stopped one accepts nothing.
TEST(ServiceManager, ListaEEncontraSemDiferencaDeCaixa) {
  TServicoInitTeste ligado, desligado;
  ligado.Iniciar();
  TServiceManager manager(ScriptsInit());
  EXPECT_FALSE(manager.Active());
  manager.SetActive(true);
  ASSERT_TRUE(manager.Active());

  TServiceInfo& a = manager.GetServiceByName(Maiusculas(ligado.Nome()));
  EXPECT_EQ(a.ServiceName(), ligado.Nome());
  EXPECT_EQ(a.DisplayName(), ligado.Descricao());
  EXPECT_EQ(&manager.Services(a.Index()), &a);
  EXPECT_EQ(a.State(), TServiceState::ssRunning);
  EXPECT_EQ(a.Accepts(), (TServiceAccepts{TServiceAccept::saStop, TServiceAccept::saShutdown}));
  EXPECT_EQ(a.BinaryPath(), ligado.Script());
  EXPECT_TRUE(a.OwnProcess());
  EXPECT_FALSE(a.Interactive());

  TServiceInfo& b = manager.ServiceByName(desligado.Nome());
  EXPECT_EQ(b.State(), TServiceState::ssStopped);
  EXPECT_TRUE(b.Accepts().empty());
  // The adjacency relies on the two test services' names sorting next to each other with no other
  // service between them.
  EXPECT_EQ(b.Index(), a.Index() + 1) << "listed in the order of their names";
  for (int i = 1; i < manager.ServiceCount(); ++i)
    EXPECT_LT(manager.Services(i - 1).ServiceName(), manager.Services(i).ServiceName());

  // Deactivating empties the list, so any TServiceInfo reference taken earlier must not be used
  // after this.
  manager.SetActive(false);
  EXPECT_EQ(manager.ServiceCount(), 0);
}

// Misuse is refused with fixed English messages. The machine name and locking can only change
// while inactive. Indexes run from 0 to ServiceCount()-1, and a start type can be written only
// when locking was allowed.
TEST(ServiceManager, MensagensDeUsoErrado) {
  TServicoInitTeste servico;
  TServiceManager manager(ScriptsInit());
  EXPECT_EQ(MensagemDe([&] { manager.RebuildServicesList(); }),
            "BuildServicesList only works when active");
  manager.SetActive(true);
  TServiceInfo& info = manager.GetServiceByName(servico.Nome());
  const std::pair<std::function<void()>, std::string> casos[] = {
      {[&] { manager.SetMachineName("outra"); }, "Cannot change machine name while active"},
      {[&] { manager.SetAllowLocking(true); }, "Cannot change allow locking while active"},
      {[&] { manager.GetService(-1); }, "Index out of bounds"},
      {[&] { manager.GetService(manager.ServiceCount()); }, "Index out of bounds"},
      {[&] { manager.GetServiceByName(servico.Nome() + "x"); }, "Service not found"},
      {[&] { manager.GetServiceByName(""); }, "Service not found"},
      {[&] { manager.DeleteService(0); }, "Not implemented"},
      {[&] { info.SetState(TServiceState::ssStartPending); },
       "Cannot set a transitional state in TServiceInfo."},
      {[&] { info.SetStartType(TServiceStartup::ssAutomatic); },
       "Locking of the service manager not allowed!"},
      {[&] { info.ServiceStop(true); }, "Service cannot be Stopped"},
      {[&] { info.ServicePause(true); }, "Service cannot be paused"},
      {[&] { info.ServiceContinue(true); }, "Service cannot be continued"},
      {[&] { info.GetDependent(0); }, "Index out of bounds"},
  };
  for (const auto& [acao, mensagem] : casos) EXPECT_EQ(MensagemDe(acao), mensagem);
  // Without rc links the start type reads as manual, and none of the failed calls above started
  // the daemon.
  EXPECT_EQ(info.StartType(), TServiceStartup::ssManual) << "no rc links: started by hand";
  EXPECT_EQ(servico.Pid(), 0) << "no failed call started it";

  // An unreachable machine name makes SetActive throw EOSError and leaves the manager inactive.
  TServiceManager remoto(ScriptsInit());
  remoto.SetMachineName("maquina-que-nao-existe.invalid");
  EXPECT_THROW(remoto.SetActive(true), EOSError);
  EXPECT_FALSE(remoto.Active());
}

// The daemon appears half a second after its start script returns, so ServiceStart(true) must keep
// polling past the script's exit.
TEST(ServiceManager, ParaIniciaEAguarda) {
  TServicoInitTeste servico({.AtrasoInicio = "0.5"});
  servico.Iniciar();
  TServiceManager manager(ScriptsInit());
  manager.SetActive(true);
  TServiceInfo& info = manager.GetServiceByName(servico.Nome());

  info.ServiceStop(true);
  EXPECT_EQ(info.State(), TServiceState::ssStopped);
  EXPECT_EQ(servico.Pid(), 0);

  // The daemon shows up half a second after "start" returned: the wait
  // must cover that.
  info.ServiceStart(true);
  EXPECT_EQ(info.State(), TServiceState::ssRunning);
  EXPECT_NE(servico.Pid(), 0);

  // Starting a running service without waiting raises an error mentioning "already running"
  // instead of being ignored.
  const std::string erro = MensagemDe([&] { info.ServiceStart(false); });
  EXPECT_NE(erro.find("already running"), std::string::npos) << erro;
}

// The list is a snapshot. A start done behind its back stays unseen, and stop is refused, until
// SetLive(true) makes the state read current.
TEST(ServiceManager, EstadoDaListaValeAteSerRelido) {
  TServicoInitTeste servico;
  TServiceManager manager(ScriptsInit());
  manager.SetActive(true);
  servico.Iniciar();  // behind the list's back
  TServiceInfo& info = manager.GetServiceByName(servico.Nome());
  EXPECT_EQ(info.State(), TServiceState::ssStopped);
  EXPECT_EQ(MensagemDe([&] { info.ServiceStop(true); }), "Service cannot be Stopped");
  info.SetLive(true);
  EXPECT_EQ(info.State(), TServiceState::ssRunning);
  info.ServiceStop(true);
  EXPECT_EQ(servico.Pid(), 0);
}

// Asking for the state the service is already in changes nothing, and a pause request is refused
// with the service left running.
TEST(ServiceManager, EscreverEstado) {
  TServicoInitTeste servico;
  TServiceManager manager(ScriptsInit());
  manager.SetActive(true);
  TServiceInfo& info = manager.GetServiceByName(servico.Nome());
  const struct {
    TServiceState pedido;
    bool rodando;
  } passos[] = {
      {TServiceState::ssRunning, true},  {TServiceState::ssRunning, true},
      {TServiceState::ssStopped, false}, {TServiceState::ssStopped, false},
      {TServiceState::ssRunning, true},
  };
  for (const auto& passo : passos) {
    info.SetState(passo.pedido);
    EXPECT_EQ(servico.Pid() != 0, passo.rodando) << static_cast<int>(passo.pedido);
  }
  // Init scripts cannot pause: the service is left running.
  EXPECT_EQ(MensagemDe([&] { info.SetState(TServiceState::ssPaused); }),
            "Service cannot be paused");
  EXPECT_NE(servico.Pid(), 0);
}

// A start script that exits with 6 (the LSB code for "program is not configured") raises EOSError
// carrying that code. A daemon that never appears fails once the 1500 ms limit is reached, far
// inside the script's own delay.
TEST(ServiceManager, InicioQueFalhaOuNaoTerminaNaoPrendeQuemEspera) {
  TServicoInitTeste recusa({.FalhaInicio = 6});
  TServicoInitTeste nunca({.AtrasoInicio = "1000"});
  TServiceManager manager(ScriptsInit(1500ms));
  manager.SetActive(true);

  try {
    manager.GetServiceByName(recusa.Nome()).ServiceStart(true);
    ADD_FAILURE() << "a refused start was taken as done";
  } catch (const EOSError& erro) {
    EXPECT_EQ(erro.Codigo(), 6);
    EXPECT_NE(std::string(erro.what()).find("program is not configured"), std::string::npos);
  }

  const auto inicio = std::chrono::steady_clock::now();
  const std::string erro =
      MensagemDe([&] { manager.GetServiceByName(nunca.Nome()).ServiceStart(true); });
  EXPECT_EQ(erro, "Service " + nunca.Nome() +
                      " did not reach the running state within 1500 milliseconds: it is stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
}

// Locking is allowed before SetActive because it cannot change while active. SetLive makes
// StartType read the rc2.d links back: automatic gives an S01 link, disabled a K01 link, and
// manual neither.
TEST(ServiceManager, TipoDeInicioPelosLinksRc) {
  TServicoInitTeste servico;
  TServiceManager manager(ScriptsInit());
  manager.SetAllowLocking(true);
  manager.SetActive(true);
  TServiceInfo& info = manager.GetServiceByName(servico.Nome());
  const std::string s2 = "/etc/rc2.d/S01" + servico.Nome();
  const std::string k2 = "/etc/rc2.d/K01" + servico.Nome();
  const struct {
    TServiceStartup tipo;
    bool linkS, linkK;
  } casos[] = {
      {TServiceStartup::ssAutomatic, true, false},
      {TServiceStartup::ssDisabled, false, true},
      {TServiceStartup::ssAutomatic, true, false},
      {TServiceStartup::ssManual, false, false},
  };
  info.SetLive(true);
  for (const auto& caso : casos) {
    info.SetStartType(caso.tipo);
    EXPECT_EQ(info.StartType(), caso.tipo) << "read back from the links";
    EXPECT_EQ(fs::is_symlink(s2), caso.linkS) << static_cast<int>(caso.tipo);
    EXPECT_EQ(fs::is_symlink(k2), caso.linkK) << static_cast<int>(caso.tipo);
  }
}

// Dependents come from the LSB requirement header. "$remote_fs" is a facility, not a listed
// service, so base ends up with exactly one dependent and usuario with none.
TEST(ServiceManager, DependentesPeloCabecalhoLsb) {
  TServicoInitTeste base;
  TServicoInitTeste usuario({.Requer = "$remote_fs " + base.Nome()});
  TServiceManager manager(ScriptsInit());
  manager.SetActive(true);
  TServiceInfo& info = manager.GetServiceByName(base.Nome());
  ASSERT_EQ(info.DependentCount(), 1);
  EXPECT_EQ(&info.GetDependent(0), &manager.GetServiceByName(usuario.Nome()));
  EXPECT_EQ(MensagemDe([&] { info.Dependents(1); }), "Index out of bounds");
  EXPECT_EQ(manager.GetServiceByName(usuario.Nome()).DependentCount(), 0);
}

TEST(ServiceManager, RotulosDosEstados) {
  const std::pair<TServiceState, const char*> casos[] = {
      {TServiceState::ssStopped, "Parado"},
      {TServiceState::ssStartPending, "Iniciar - pendente"},
      {TServiceState::ssStopPending, "Parar - pendente"},
      {TServiceState::ssRunning, "Em execução"},
      {TServiceState::ssContinuePending, "Continuar - pendente"},
      {TServiceState::ssPausePending, "Pausa - pendente"},
      {TServiceState::ssPaused, "Paudado"},
  };
  for (const auto& [estado, rotulo] : casos) EXPECT_EQ(DescricaoEstado(estado), rotulo);
  // A value outside the seven known states gives an empty label.
  EXPECT_EQ(DescricaoEstado(static_cast<TServiceState>(7)), "");
}

}  // namespace
}  // namespace velmarith
