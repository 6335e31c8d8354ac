#pragma once
// The service control wrapper: TServiceManager holds a connection to the
// system's service control and a snapshot list of its services; TServiceInfo
// is one service of that list, through which it is read, started, stopped,
// paused and continued. Objects of both classes belong to one thread at a
// time. Every failure is an EvmErro (EOSError for a refused system call).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Plataforma/ControleServicos.h"

namespace velmarith {

enum class TServiceState {
  ssStopped,
  ssStartPending,
  ssStopPending,
  ssRunning,
  ssContinuePending,
  ssPausePending,
  ssPaused
};
enum class TServiceAccept { saStop, saPauseContinue, saShutdown };
using TServiceAccepts = std::set<TServiceAccept>;
enum class TServiceStartup { ssAutomatic, ssManual, ssDisabled };

// The label the service picker shows for a state.
std::string DescricaoEstado(TServiceState AEstado);

class TServiceManager;

class TServiceInfo {
 public:
  TServiceInfo(TServiceManager& AServiceManager, int AIndex,
               const plataforma::TEntradaServico& AEntrada);
  virtual ~TServiceInfo();
  TServiceInfo(const TServiceInfo&) = delete;
  TServiceInfo& operator=(const TServiceInfo&) = delete;

  const std::string& ServiceName() const { return FServiceName; }
  const std::string& DisplayName() const { return FDisplayName; }
  int Index() const { return FIndex; }

  // When live, every read of state and configuration asks the system again.
  bool Live() const { return FLive; }
  void SetLive(bool AValue) { FLive = AValue; }

  // Fails with "Service State unknown" for a state the system cannot name.
  TServiceState State();
  // Brings the service to AValue (stopped, running or paused), waiting for
  // each step; a pending state fails with "Cannot set a transitional state
  // in TServiceInfo.".
  void SetState(TServiceState AValue);
  TServiceAccepts Accepts();

  TServiceStartup StartType();
  void SetStartType(TServiceStartup AValue);
  bool OwnProcess();
  bool Interactive();
  std::string BinaryPath();

  int DependentCount();
  TServiceInfo& Dependents(int AIndex) { return GetDependent(AIndex); }
  TServiceInfo& GetDependent(int AIndex);

  // With Wait, each returns once the service has reached the resulting state,
  // or fails when it does not get there within the back end's time limit.
  void ServiceStart(bool Wait);
  void ServiceStop(bool Wait);
  void ServicePause(bool Wait);
  void ServiceContinue(bool Wait);

 private:
  void OpenServiceHandle(uint32_t DesiredAccess);
  void ReleaseServiceHandle();
  void RefreshStatus();
  void WaitForState(uint32_t TargetState);
  void LoadDependents();
  void LoadConfig();
  void LoadConfigIfNeeded();
  uint32_t CurrentState();

  int FIndex;
  TServiceManager& FServiceManager;
  std::unique_ptr<plataforma::IServico> FHandle;
  plataforma::TServiceStatus FServiceStatus;
  std::string FServiceName;
  std::string FDisplayName;
  bool FDependentsSearched = false;
  std::vector<TServiceInfo*> FDependents;
  bool FLive = false;
  bool FConfigQueried = false;
  bool FOwnProcess = false;
  bool FInteractive = false;
  TServiceStartup FStartType = TServiceStartup::ssManual;
  std::string FBinaryPath;
  std::string FUserName;

  friend class TServiceManager;
};

class TServiceManager {
 public:
  TServiceManager();
  // AOpcoes chooses the back end (systemd or init scripts) and where it is.
  explicit TServiceManager(const plataforma::TOpcoesControleServicos& AOpcoes);
  virtual ~TServiceManager();
  TServiceManager(const TServiceManager&) = delete;
  TServiceManager& operator=(const TServiceManager&) = delete;

  bool Active() const { return FManager != nullptr; }
  // True connects and takes the list; false empties it and disconnects.
  void SetActive(bool AValue);
  const std::string& MachineName() const { return FMachineName; }
  void SetMachineName(const std::string& AValue);
  bool AllowLocking() const { return FAllowLocking; }
  void SetAllowLocking(bool AValue);

  void RebuildServicesList();
  int ServiceCount() const { return static_cast<int>(FServices.size()); }
  TServiceInfo& Services(int AIndex) { return GetService(AIndex); }
  TServiceInfo& GetService(int AIndex);
  // Key names are compared with the letters A to Z without regard to case.
  TServiceInfo& ServiceByName(const std::string& Name) { return GetServiceByName(Name); }
  TServiceInfo& GetServiceByName(const std::string& Name);
  void DeleteService(int AIndex);

 private:
  void LockDatabase();
  void UnlockDatabase();
  void EmptyServiceList();

  std::unique_ptr<plataforma::IControleServicos> FManager;
  std::unique_ptr<plataforma::IBloqueioServicos> FLock;
  std::string FMachineName;
  std::vector<std::unique_ptr<TServiceInfo>> FServices;
  bool FAllowLocking = false;
  plataforma::TOpcoesControleServicos FOpcoes;

  friend class TServiceInfo;
};

}  // namespace velmarith
