/*
 * Wraps the platform's service control. TServiceManager opens the back end and keeps one
 * TServiceInfo per listed service, each starting from the status the listing gave. A TServiceInfo
 * opens a handle through the manager's connection for one operation only and drops it through
 * TLiberarHandle; calls nested inside that operation reuse the open handle. Reads use the cached
 * status and configuration unless Live is set, and waits poll until the target state, a dead end
 * or the back end's time limit.
 */
#include "Comum/untServiceManager.h"

#include <thread>

#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

namespace estado = plataforma::estado_servico;
namespace aceito = plataforma::controle_aceito;
namespace acesso = plataforma::acesso_servico;
namespace inicio = plataforma::tipo_inicio;
using namespace std::chrono_literals;

// These are the four transitional states. WaitForState keeps waiting through them even when the
// status says the state cannot change.
bool Pendente(uint32_t AEstado) {
  return AEstado == estado::InicioPendente || AEstado == estado::ParadaPendente ||
         AEstado == estado::ContinuacaoPendente || AEstado == estado::PausaPendente;
}

std::string NomeEstado(uint32_t AEstado) {
  static const char* const kNomes[] = {"unknown",       "stopped", "start pending",
                                       "stop pending",  "running", "continue pending",
                                       "pause pending", "paused"};
  return AEstado <= estado::Pausado ? kNomes[AEstado] : kNomes[0];
}

std::string TextoDuracao(std::chrono::milliseconds ADuracao) {
  // Whole seconds print as seconds: 30000 ms gives "30 seconds", while 1500 ms gives "1500
  // milliseconds".
  if (ADuracao.count() % 1000 == 0) return std::to_string(ADuracao.count() / 1000) + " seconds";
  return std::to_string(ADuracao.count()) + " milliseconds";
}

// Only a to z change; every other byte, including those of non-ASCII letters, stays as it is.
std::string Maiusculas(std::string ATexto) {
  for (char& c : ATexto)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ATexto;
}

// Releases the service handle when an operation ends, on every path.
class TLiberarHandle {
 public:
  explicit TLiberarHandle(std::unique_ptr<plataforma::IServico>& AHandle) : FHandle(AHandle) {}
  ~TLiberarHandle() { FHandle.reset(); }
  TLiberarHandle(const TLiberarHandle&) = delete;
  TLiberarHandle& operator=(const TLiberarHandle&) = delete;

 private:
  // This is a reference to the owner's member, not a copy, so the destructor resets whatever
  // handle the member holds at the end of the scope, even one opened before this guard was built.
  std::unique_ptr<plataforma::IServico>& FHandle;
};

}  // namespace

std::string DescricaoEstado(TServiceState AEstado) {
  switch (AEstado) {
    case TServiceState::ssStopped:
      return "Parado";
    case TServiceState::ssStartPending:
      return "Iniciar - pendente";
    case TServiceState::ssStopPending:
      return "Parar - pendente";
    case TServiceState::ssRunning:
      return "Em execução";
    case TServiceState::ssContinuePending:
      return "Continuar - pendente";
    case TServiceState::ssPausePending:
      return "Pausa - pendente";
    case TServiceState::ssPaused:
      return "Paudado";
  }
  return "";
}

// ---------------------------------------------------------------------------
// TServiceInfo

TServiceInfo::TServiceInfo(TServiceManager& AServiceManager, int AIndex,
                           const plataforma::TEntradaServico& AEntrada)
    : FIndex(AIndex),
      FServiceManager(AServiceManager),
      FServiceStatus(AEntrada.Status),
      FServiceName(AEntrada.Nome),
      FDisplayName(AEntrada.NomeExibicao) {}

TServiceInfo::~TServiceInfo() { ReleaseServiceHandle(); }

void TServiceInfo::OpenServiceHandle(uint32_t DesiredAccess) {
  if (FHandle) return;  // kept whatever it was opened for
  FHandle = FServiceManager.FManager->AbrirServico(FServiceName, DesiredAccess);
}

void TServiceInfo::ReleaseServiceHandle() { FHandle.reset(); }

void TServiceInfo::RefreshStatus() {
  // An operation in progress (ServiceStop, for one) already holds a handle. Its refresh reads
  // through that handle and leaves releasing it to the operation.
  if (FHandle) {
    FServiceStatus = FHandle->LerStatus();
    return;
  }
  // Otherwise a query-only handle is opened for this one read and released right after it.
  OpenServiceHandle(acesso::ConsultarStatus);
  TLiberarHandle liberar(FHandle);
  FServiceStatus = FHandle->LerStatus();
}

// Polls with a growing pause, and gives up when the system says the state
// will not change any more or when the back end's time limit has passed: a
// start that fails must not hold the caller for ever.
void TServiceInfo::WaitForState(uint32_t TargetState) {
  const auto limite = FServiceManager.FManager->LimiteEspera();
  const auto fim = std::chrono::steady_clock::now() + limite;
  // The pauses run 1, 2, 4, and so on up to 64 ms, then stay at 100 ms.
  auto pausa = 1ms;
  RefreshStatus();
  while (FServiceStatus.EstadoAtual != TargetState) {
    const uint32_t atual = FServiceStatus.EstadoAtual;
    // The dead-end test comes before the deadline, so a state that will not change fails at once
    // with its own message.
    if (!FServiceStatus.PodeMudar && !Pendente(atual))
      throw EvmErro("Service " + FServiceName + " did not reach the " + NomeEstado(TargetState) +
                    " state: it is " + NomeEstado(atual));
    if (std::chrono::steady_clock::now() >= fim)
      throw EvmErro("Service " + FServiceName + " did not reach the " + NomeEstado(TargetState) +
                    " state within " + TextoDuracao(limite) + ": it is " + NomeEstado(atual));
    std::this_thread::sleep_for(pausa);
    pausa = std::min<std::chrono::milliseconds>(pausa * 2, 100ms);
    RefreshStatus();
  }
}

uint32_t TServiceInfo::CurrentState() {
  // Without Live, the status is the one last read, either from the listing or from the latest
  // refresh.
  if (FLive) RefreshStatus();
  return FServiceStatus.EstadoAtual;
}

TServiceState TServiceInfo::State() {
  const uint32_t atual = CurrentState();
  if (atual < estado::Parado || atual > estado::Pausado) throw EvmErro("Service State unknown");
  // Subtracting one maps the system's number onto TServiceState, whose order follows the names in
  // NomeEstado from "stopped" on.
  return static_cast<TServiceState>(atual - 1);
}

TServiceAccepts TServiceInfo::Accepts() {
  if (FLive) RefreshStatus();
  TServiceAccepts aceita;
  const uint32_t bits = FServiceStatus.ControlesAceitos;
  if (bits & aceito::Parar) aceita.insert(TServiceAccept::saStop);
  if (bits & aceito::PausarContinuar) aceita.insert(TServiceAccept::saPauseContinue);
  if (bits & aceito::Desligar) aceita.insert(TServiceAccept::saShutdown);
  return aceita;
}

void TServiceInfo::SetState(TServiceState AValue) {
  // When not live, CurrentState would return the cached status, so the status is read once here;
  // when live, CurrentState reads it itself.
  if (!FLive) RefreshStatus();
  // A transition already under way is waited out first, so atual below is a settled state.
  switch (CurrentState()) {
    case estado::InicioPendente:
      WaitForState(estado::Executando);
      break;
    case estado::ParadaPendente:
      WaitForState(estado::Parado);
      break;
    case estado::ContinuacaoPendente:
      WaitForState(estado::Executando);
      break;
    case estado::PausaPendente:
      WaitForState(estado::Pausado);
      break;
    default:
      break;
  }
  const TServiceState atual = State();
  switch (AValue) {
    case TServiceState::ssStopped:
      if (atual != TServiceState::ssStopped) ServiceStop(true);
      break;
    case TServiceState::ssRunning:
      // Both tests use the state read before acting, so at most one of the two calls runs. A
      // service that is already running is left alone.
      if (atual == TServiceState::ssStopped) ServiceStart(true);
      if (atual == TServiceState::ssPaused) ServiceContinue(true);
      break;
    case TServiceState::ssPaused:
      if (atual == TServiceState::ssRunning) ServicePause(true);
      // Stopped to paused goes through running. If the pause fails, the service is stopped again
      // before the error goes on, so it is not left running.
      if (atual == TServiceState::ssStopped) {
        ServiceStart(true);
        try {
          ServicePause(true);
        } catch (...) {
          ServiceStop(true);
          throw;
        }
      }
      break;
    default:
      throw EvmErro("Cannot set a transitional state in TServiceInfo.");
  }
}

void TServiceInfo::ServiceStart(bool Wait) {
  // Start is not checked against Accepts; only stop, pause and continue are gated by the accepted
  // controls.
  OpenServiceHandle(acesso::Iniciar | acesso::ConsultarStatus);
  TLiberarHandle liberar(FHandle);
  FHandle->Iniciar();
  if (Wait) WaitForState(estado::Executando);
}

void TServiceInfo::ServiceStop(bool Wait) {
  OpenServiceHandle(acesso::Parar | acesso::ConsultarStatus);
  TLiberarHandle liberar(FHandle);
  // Accepts refreshes through the open handle when live; otherwise it tests the cached bits.
  if (!Accepts().contains(TServiceAccept::saStop)) throw EvmErro("Service cannot be Stopped");
  FHandle->Parar();
  if (Wait) WaitForState(estado::Parado);
}

void TServiceInfo::ServicePause(bool Wait) {
  OpenServiceHandle(acesso::PausarContinuar | acesso::ConsultarStatus);
  TLiberarHandle liberar(FHandle);
  if (!Accepts().contains(TServiceAccept::saPauseContinue))
    throw EvmErro("Service cannot be paused");
  FHandle->Pausar();
  if (Wait) WaitForState(estado::Pausado);
}

void TServiceInfo::ServiceContinue(bool Wait) {
  OpenServiceHandle(acesso::PausarContinuar | acesso::ConsultarStatus);
  TLiberarHandle liberar(FHandle);
  if (!Accepts().contains(TServiceAccept::saPauseContinue))
    throw EvmErro("Service cannot be continued");
  FHandle->Continuar();
  if (Wait) WaitForState(estado::Executando);
}

void TServiceInfo::LoadConfig() {
  OpenServiceHandle(acesso::ConsultarConfig);
  TLiberarHandle liberar(FHandle);
  const plataforma::TConfigServico config = FHandle->LerConfig();
  // Each flag is its own bit of the service type, so both, either or neither may be set.
  FOwnProcess = (config.TipoServico & plataforma::tipo_servico::ProcessoProprio) != 0;
  FInteractive = (config.TipoServico & plataforma::tipo_servico::Interativo) != 0;
  switch (config.TipoInicio) {
    case inicio::Automatico:
      FStartType = TServiceStartup::ssAutomatic;
      break;
    case inicio::Manual:
      FStartType = TServiceStartup::ssManual;
      break;
    case inicio::Desativado:
      FStartType = TServiceStartup::ssDisabled;
      break;
    default:
      // This throws before any field is stored and while FConfigQueried is still false, so the
      // next read asks the system again.
      throw EvmErro("Service Start Type unknown");
  }
  FBinaryPath = config.CaminhoBinario;
  FUserName = config.Usuario;
  FConfigQueried = true;
}

void TServiceInfo::LoadConfigIfNeeded() {
  // Live reads ask every time; otherwise the first successful load is kept.
  if (FLive || !FConfigQueried) LoadConfig();
}

TServiceStartup TServiceInfo::StartType() {
  LoadConfigIfNeeded();
  return FStartType;
}

bool TServiceInfo::OwnProcess() {
  LoadConfigIfNeeded();
  return FOwnProcess;
}

bool TServiceInfo::Interactive() {
  LoadConfigIfNeeded();
  return FInteractive;
}

std::string TServiceInfo::BinaryPath() {
  LoadConfigIfNeeded();
  return FBinaryPath;
}

void TServiceInfo::SetStartType(TServiceStartup AValue) {
  // This always reloads, whatever Live says, so the comparison is with the system's current start
  // type and an unchanged value takes no lock.
  LoadConfig();
  if (AValue == FStartType) return;
  // This throws unless AllowLocking was set. The guards unwind in reverse, so the handle is
  // released before the database is unlocked, on success or failure.
  FServiceManager.LockDatabase();
  struct TDesbloquear {
    TServiceManager& Manager;
    ~TDesbloquear() { Manager.UnlockDatabase(); }
  } desbloquear{FServiceManager};
  OpenServiceHandle(acesso::AlterarConfig);
  TLiberarHandle liberar(FHandle);
  // The table is indexed in TServiceStartup's order: ssAutomatic 0, ssManual 1, ssDisabled 2.
  static const uint32_t kTipos[] = {inicio::Automatico, inicio::Manual, inicio::Desativado};
  FHandle->AlterarTipoInicio(kTipos[static_cast<int>(AValue)]);
  FStartType = AValue;
}

void TServiceInfo::LoadDependents() {
  if (FDependentsSearched) return;
  FDependents.clear();
  OpenServiceHandle(acesso::ListarDependentes);
  TLiberarHandle liberar(FHandle);
  const std::vector<std::string> nomes = FHandle->ListarDependentes();
  // None found is not remembered: the next use asks again.
  if (nomes.empty()) return;
  // Each dependent is looked up in the manager's list. A name missing from that list throws and
  // leaves FDependentsSearched false, so the next call clears and starts over.
  for (const auto& nome : nomes) FDependents.push_back(&FServiceManager.GetServiceByName(nome));
  FDependentsSearched = true;
}

int TServiceInfo::DependentCount() {
  LoadDependents();
  return static_cast<int>(FDependents.size());
}

TServiceInfo& TServiceInfo::GetDependent(int AIndex) {
  LoadDependents();
  if (AIndex < 0 || AIndex >= static_cast<int>(FDependents.size()))
    throw EvmErro("Index out of bounds");
  return *FDependents[static_cast<size_t>(AIndex)];
}

// ---------------------------------------------------------------------------
// TServiceManager

TServiceManager::TServiceManager() = default;

TServiceManager::TServiceManager(const plataforma::TOpcoesControleServicos& AOpcoes)
    : FOpcoes(AOpcoes) {}

TServiceManager::~TServiceManager() { SetActive(false); }

void TServiceManager::SetActive(bool AValue) {
  // Setting the current value does nothing, so a second true keeps the existing list.
  if (AValue == Active()) return;
  if (AValue) {
    // The machine name is read only here, which is why SetMachineName refuses while active.
    FManager = plataforma::AbrirControleServicos(FMachineName, FOpcoes);
    RebuildServicesList();
  } else {
    // The services go first, each releasing its own handle, then the lock, then the connection
    // they were opened through.
    EmptyServiceList();
    UnlockDatabase();
    FManager.reset();
  }
}

void TServiceManager::SetMachineName(const std::string& AValue) {
  if (Active()) throw EvmErro("Cannot change machine name while active");
  FMachineName = AValue;
}

void TServiceManager::SetAllowLocking(bool AValue) {
  if (Active()) throw EvmErro("Cannot change allow locking while active");
  FAllowLocking = AValue;
}

void TServiceManager::RebuildServicesList() {
  if (!Active()) throw EvmErro("BuildServicesList only works when active");
  EmptyServiceList();
  const auto entradas = FManager->ListarServicos();
  for (const auto& entrada : entradas)
    FServices.push_back(std::make_unique<TServiceInfo>(*this, ServiceCount(), entrada));
}

TServiceInfo& TServiceManager::GetService(int AIndex) {
  if (AIndex < 0 || AIndex >= ServiceCount()) throw EvmErro("Index out of bounds");
  return *FServices[static_cast<size_t>(AIndex)];
}

TServiceInfo& TServiceManager::GetServiceByName(const std::string& Name) {
  // Both sides are folded to upper case, and the first match in list order wins.
  const std::string procurado = Maiusculas(Name);
  for (auto& servico : FServices)
    if (Maiusculas(servico->ServiceName()) == procurado) return *servico;
  throw EvmErro("Service not found");
}

void TServiceManager::DeleteService(int) { throw EvmErro("Not implemented"); }

void TServiceManager::LockDatabase() {
  if (!FAllowLocking) throw EvmErro("Locking of the service manager not allowed!");
  FLock = FManager->BloquearBase();
}

void TServiceManager::UnlockDatabase() { FLock.reset(); }

void TServiceManager::EmptyServiceList() { FServices.clear(); }

}  // namespace velmarith
