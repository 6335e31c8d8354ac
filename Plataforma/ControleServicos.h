#pragma once
// Platform layer: the system's service control. TServiceManager speaks to one
// of these back ends; each one maps its system onto the same small numbering
// of states, accepted controls and start types.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmarith::plataforma {

// Current state of a service. 0 stands for a state the back end cannot name.
namespace estado_servico {
constexpr uint32_t Desconhecido = 0;
constexpr uint32_t Parado = 1;
constexpr uint32_t InicioPendente = 2;
constexpr uint32_t ParadaPendente = 3;
constexpr uint32_t Executando = 4;
constexpr uint32_t ContinuacaoPendente = 5;
constexpr uint32_t PausaPendente = 6;
constexpr uint32_t Pausado = 7;
}  // namespace estado_servico

// Bits of the controls a service accepts in its current state.
namespace controle_aceito {
constexpr uint32_t Parar = 1;
constexpr uint32_t PausarContinuar = 2;
constexpr uint32_t Desligar = 4;
}  // namespace controle_aceito

// Start types. 0 stands for a start type the back end cannot name.
namespace tipo_inicio {
constexpr uint32_t Desconhecido = 0;
constexpr uint32_t Automatico = 2;
constexpr uint32_t Manual = 3;
constexpr uint32_t Desativado = 4;
}  // namespace tipo_inicio

// Bits of the service type.
namespace tipo_servico {
constexpr uint32_t ProcessoProprio = 0x10;
constexpr uint32_t ProcessoCompartilhado = 0x20;
constexpr uint32_t Interativo = 0x100;
}  // namespace tipo_servico

// What an open service is going to be used for. A back end may refuse to
// open a service for a use the caller is not allowed (EOSError).
namespace acesso_servico {
constexpr uint32_t ConsultarStatus = 0x0004;
constexpr uint32_t Iniciar = 0x0010;
constexpr uint32_t Parar = 0x0020;
constexpr uint32_t PausarContinuar = 0x0040;
constexpr uint32_t ConsultarConfig = 0x0001;
constexpr uint32_t AlterarConfig = 0x0002;
constexpr uint32_t ListarDependentes = 0x0008;
}  // namespace acesso_servico

// The status record of one service.
struct TServiceStatus {
  uint32_t TipoServico = 0;
  uint32_t EstadoAtual = 0;
  uint32_t ControlesAceitos = 0;
  uint32_t CodigoSaida = 0;
  uint32_t CodigoSaidaServico = 0;
  uint32_t PontoVerificacao = 0;
  uint32_t DicaEspera = 0;
  // False when the system has no work queued for the service, so a state
  // that is not pending will not change by itself. Back ends that cannot
  // tell leave it true.
  bool PodeMudar = true;
};

struct TEntradaServico {
  std::string Nome;          // key name
  std::string NomeExibicao;  // display name
  TServiceStatus Status;
};

struct TConfigServico {
  uint32_t TipoServico = tipo_servico::ProcessoProprio;
  uint32_t TipoInicio = tipo_inicio::Desconhecido;
  std::string CaminhoBinario;
  std::string Usuario;
};

// One service opened for a few operations. Every failure is an EOSError.
class IServico {
 public:
  virtual ~IServico() = default;
  virtual TServiceStatus LerStatus() = 0;
  // Asks the system to start the service; fails when it already runs.
  virtual void Iniciar() = 0;
  virtual void Parar() = 0;
  virtual void Pausar() = 0;
  virtual void Continuar() = 0;
  virtual TConfigServico LerConfig() = 0;
  // Changes only the start type (tipo_inicio::Automatico, Manual, Desativado).
  virtual void AlterarTipoInicio(uint32_t ATipoInicio) = 0;
  // Key names of the services that require this one.
  virtual std::vector<std::string> ListarDependentes() = 0;
};

// Held while one start type is changed.
class IBloqueioServicos {
 public:
  virtual ~IBloqueioServicos() = default;
};

// A connection to the service control of this machine.
class IControleServicos {
 public:
  virtual ~IControleServicos() = default;
  // Every installed service, in every state, ordered by key name.
  virtual std::vector<TEntradaServico> ListarServicos() = 0;
  // AAcesso: bits of acesso_servico. Fails when there is no such service.
  virtual std::unique_ptr<IServico> AbrirServico(const std::string& ANome, uint32_t AAcesso) = 0;
  virtual std::unique_ptr<IBloqueioServicos> BloquearBase() = 0;
  // How long a wait for a state may last before it is given up.
  virtual std::chrono::milliseconds LimiteEspera() const = 0;
};

// Which back end to use and where to find it. The defaults choose by the
// running system: systemd when it is PID 1, the init scripts otherwise.
struct TOpcoesControleServicos {
  enum class TSistema { Automatico, Systemd, ScriptsInit };
  TSistema Sistema = TSistema::Automatico;
  // D-Bus address of the service manager ("unix:path=..."); empty is the
  // system bus.
  std::string EnderecoBarramento;
  // Longest wait for a state; zero keeps the back end's own limit.
  std::chrono::milliseconds LimiteEspera{0};
};

// Connects to the service control of AMaquina (empty or this host's name:
// this machine). Raises EOSError when it cannot.
std::unique_ptr<IControleServicos> AbrirControleServicos(const std::string& AMaquina,
                                                         const TOpcoesControleServicos& AOpcoes);

}  // namespace velmarith::plataforma
