// Service control over systemd's D-Bus interface. A service is a ".service"
// unit; its key name is the unit name without the suffix and its display
// name the unit's description. A frozen unit is paused: pause and continue
// are systemd's freeze and thaw. The start type is the unit file state:
// enabled is automatic, masked is disabled, anything else (disabled, static,
// ...) is manual, since such a unit can still be started by hand.

#include <algorithm>
#include <cerrno>
#include <set>

#include "Plataforma/Posix/BarramentoSystemd.h"
#include "Plataforma/Posix/ServicosPosix.h"

namespace velmarith::plataforma {

namespace {

using namespace std::chrono_literals;

// Every service unit name ends with this; NomeUnidade adds it and SemSufixo removes it.
const std::string kSufixo = ".service";
const char* const kInterfaceUnidade = "org.freedesktop.systemd1.Unit";
const char* const kInterfaceServico = "org.freedesktop.systemd1.Service";
// systemd ends a start or stop job itself after the unit's own timeout and
// the wait ends with it; this limit only guards against a job that never ends.
constexpr auto kLimiteEsperaPadrao = 300s;

// "ssh" gives "ssh.service".
std::string NomeUnidade(const std::string& ANome) { return ANome + kSufixo; }

bool TerminaCom(const std::string& ATexto, const std::string& AFim) {
  return ATexto.size() >= AFim.size() &&
         ATexto.compare(ATexto.size() - AFim.size(), AFim.size(), AFim) == 0;
}

// Assumes the suffix is present: "ssh.service" gives "ssh". Callers check with TerminaCom or
// erase_if first.
std::string SemSufixo(const std::string& AUnidade) {
  return AUnidade.substr(0, AUnidade.size() - kSufixo.size());
}

// One row of a ListUnits reply; the other columns are read and dropped.
struct TUnidade {
  std::string Nome;  // with ".service"
  std::string Descricao;
  std::string EstadoCarga;
  std::string Caminho;
};

// Filled from a GetAll reply of the Unit interface. A property absent from the reply keeps its
// default: empty text, false, job 0, no dependents.
struct TPropriedades {
  std::string Descricao, EstadoCarga, EstadoAtivo, SubEstado, EstadoCongelamento, EstadoArquivo;
  bool PodeParar = false;
  bool PodeCongelar = false;
  uint32_t Job = 0;
  std::vector<std::string> RequeridoPor;
};

// a(ssssssouso), the reply of the ListUnits family.
std::vector<TUnidade> LerUnidades(sd_bus_message* m) {
  // Reads structs until sd_bus_message_read returns 0 at the end of the array. Each string is
  // copied into a TUnidade before the next read.
  std::vector<TUnidade> unidades;
  VerificarBus(sd_bus_message_enter_container(m, 'a', "(ssssssouso)"), "ListUnits");
  // These point into the message buffer and are only valid while the message is.
  const char *nome, *descricao, *carga, *ativo, *sub, *seguida, *caminho, *tipoJob, *caminhoJob;
  uint32_t job;
  while (VerificarBus(sd_bus_message_read(m, "(ssssssouso)", &nome, &descricao, &carga, &ativo,
                                          &sub, &seguida, &caminho, &job, &tipoJob, &caminhoJob),
                      "ListUnits") > 0)
    unidades.push_back({nome, descricao, carga, caminho});
  VerificarBus(sd_bus_message_exit_container(m), "ListUnits");
  return unidades;
}

// Reads one variant of type ATipo; T must match it, such as const char* for "s" or int for "b".
template <typename T>
void LerVariante(sd_bus_message* m, const char* ATipo, T& AValor) {
  VerificarBus(sd_bus_message_enter_container(m, 'v', ATipo), "GetAll");
  VerificarBus(sd_bus_message_read(m, ATipo, &AValor), "GetAll");
  VerificarBus(sd_bus_message_exit_container(m), "GetAll");
}

void LerTexto(sd_bus_message* m, std::string& AValor) {
  const char* texto = "";
  LerVariante(m, "s", texto);
  AValor = texto;
}

void LerBooleano(sd_bus_message* m, bool& AValor) {
  // sd-bus hands out a D-Bus boolean as an int.
  int valor = 0;
  LerVariante(m, "b", valor);
  AValor = valor != 0;
}

// Each branch consumes exactly one variant, so the caller can close the dictionary entry; unknown
// names are skipped whole.
void LerPropriedade(sd_bus_message* m, const std::string& ANome, TPropriedades& P) {
  if (ANome == "Description") return LerTexto(m, P.Descricao);
  if (ANome == "LoadState") return LerTexto(m, P.EstadoCarga);
  if (ANome == "ActiveState") return LerTexto(m, P.EstadoAtivo);
  if (ANome == "SubState") return LerTexto(m, P.SubEstado);
  if (ANome == "FreezerState") return LerTexto(m, P.EstadoCongelamento);
  if (ANome == "UnitFileState") return LerTexto(m, P.EstadoArquivo);
  if (ANome == "CanStop") return LerBooleano(m, P.PodeParar);
  if (ANome == "CanFreeze") return LerBooleano(m, P.PodeCongelar);
  // Job is a (uo) pair, an id and an object path. StatusDaUnidade reads a non-zero id as a queued
  // job.
  if (ANome == "Job") {
    const char* caminho = "";
    VerificarBus(sd_bus_message_enter_container(m, 'v', "(uo)"), "GetAll");
    VerificarBus(sd_bus_message_read(m, "(uo)", &P.Job, &caminho), "GetAll");
    VerificarBus(sd_bus_message_exit_container(m), "GetAll");
    return;
  }
  if (ANome == "RequiredBy") {
    VerificarBus(sd_bus_message_enter_container(m, 'v', "as"), "GetAll");
    P.RequeridoPor = LerListaTextosBus(m);
    VerificarBus(sd_bus_message_exit_container(m), "GetAll");
    return;
  }
  VerificarBus(sd_bus_message_skip(m, "v"), "GetAll");
}

// One GetAll call fetches all Unit properties, then the a{sv} dictionary is walked; entering an
// 'e' container returns 0 after the last entry.
TPropriedades LerPropriedades(TBarramentoSystemd& ABus, const std::string& ACaminho) {
  TMensagemBus resposta = ABus.LerPropriedades(ACaminho, kInterfaceUnidade);
  sd_bus_message* m = *resposta;
  TPropriedades propriedades;
  VerificarBus(sd_bus_message_enter_container(m, 'a', "{sv}"), "GetAll");
  while (VerificarBus(sd_bus_message_enter_container(m, 'e', "sv"), "GetAll") > 0) {
    const char* nome = "";
    VerificarBus(sd_bus_message_read(m, "s", &nome), "GetAll");
    LerPropriedade(m, nome, propriedades);
    VerificarBus(sd_bus_message_exit_container(m), "GetAll");
  }
  VerificarBus(sd_bus_message_exit_container(m), "GetAll");
  return propriedades;
}

// Order matters. Freezer state comes first, so an active but frozen unit reads Pausado. The
// auto-restart substate comes before ActiveState, so a unit waiting to restart reads
// InicioPendente rather than Parado. An unknown or empty ActiveState gives Desconhecido.
uint32_t EstadoDaUnidade(const TPropriedades& P) {
  namespace e = estado_servico;
  if (P.EstadoCongelamento == "frozen") return e::Pausado;
  if (P.EstadoCongelamento == "freezing") return e::PausaPendente;
  if (P.EstadoCongelamento == "thawing") return e::ContinuacaoPendente;
  if (P.SubEstado == "auto-restart") return e::InicioPendente;  // waiting to be started again
  if (P.EstadoAtivo == "active" || P.EstadoAtivo == "reloading" || P.EstadoAtivo == "refreshing")
    return e::Executando;
  if (P.EstadoAtivo == "activating") return e::InicioPendente;
  if (P.EstadoAtivo == "deactivating") return e::ParadaPendente;
  if (P.EstadoAtivo == "inactive" || P.EstadoAtivo == "failed") return e::Parado;
  return e::Desconhecido;
}

// Stop is offered in any active or start-pending state when CanStop holds. Pause and continue are
// offered only when running or paused and CanFreeze holds, and shutdown only when running.
// Example: active with CanStop true and CanFreeze false gives Parar | Desligar. PodeMudar is true
// while a job is queued.
TServiceStatus StatusDaUnidade(const TPropriedades& P) {
  namespace e = estado_servico;
  TServiceStatus status;
  status.TipoServico = tipo_servico::ProcessoProprio;
  status.EstadoAtual = EstadoDaUnidade(P);
  const uint32_t s = status.EstadoAtual;
  const bool ativo = s == e::Executando || s == e::Pausado || s == e::InicioPendente ||
                     s == e::PausaPendente || s == e::ContinuacaoPendente;
  if (ativo && P.PodeParar) status.ControlesAceitos |= controle_aceito::Parar;
  if ((s == e::Executando || s == e::Pausado) && P.PodeCongelar)
    status.ControlesAceitos |= controle_aceito::PausarContinuar;
  if (s == e::Executando) status.ControlesAceitos |= controle_aceito::Desligar;
  status.PodeMudar = P.Job != 0;
  return status;
}

// "bad" gives Desconhecido; disabled, static, indirect and empty text all give Manual.
uint32_t TipoInicioDoArquivo(const std::string& AEstadoArquivo) {
  if (AEstadoArquivo == "enabled" || AEstadoArquivo == "enabled-runtime")
    return tipo_inicio::Automatico;
  if (AEstadoArquivo == "masked" || AEstadoArquivo == "masked-runtime")
    return tipo_inicio::Desativado;
  if (AEstadoArquivo == "bad") return tipo_inicio::Desconhecido;
  return tipo_inicio::Manual;
}

// The first command of ExecStart, its words joined, quoted where blank.
std::string LerExecStart(sd_bus_message* m) {
  // ExecStart is a variant holding an array of (path, argv, flag, timestamps, pid, codes) structs;
  // only the first struct is read. Words that are empty or contain a blank get quotes, so argv
  // {"/usr/bin/foo", "a b"} gives /usr/bin/foo "a b". An empty array gives an empty string.
  std::string linha;
  VerificarBus(sd_bus_message_enter_container(m, 'v', "a(sasbttttuii)"), "ExecStart");
  VerificarBus(sd_bus_message_enter_container(m, 'a', "(sasbttttuii)"), "ExecStart");
  // A result above 0 means the array has a first entry.
  if (VerificarBus(sd_bus_message_enter_container(m, 'r', "sasbttttuii"), "ExecStart") > 0) {
    // The path field is skipped; the first argv word stands for the program.
    VerificarBus(sd_bus_message_skip(m, "s"), "ExecStart");
    for (const auto& palavra : LerListaTextosBus(m)) {
      bool aspas = palavra.empty() || palavra.find_first_of(" \t") != std::string::npos;
      linha += (linha.empty() ? "" : " ") + (aspas ? "\"" + palavra + "\"" : palavra);
    }
    VerificarBus(sd_bus_message_skip(m, "bttttuii"), "ExecStart");
    VerificarBus(sd_bus_message_exit_container(m), "ExecStart");
  }
  VerificarBus(sd_bus_message_exit_container(m), "ExecStart");  // an array may be left unread
  VerificarBus(sd_bus_message_exit_container(m), "ExecStart");
  return linha;
}

// Program and account of the service, from its Service interface.
void LerServico(TBarramentoSystemd& ABus, const std::string& ACaminho, TConfigServico& AConfig) {
  // Fills CaminhoBinario from ExecStart and Usuario from User and skips every other property; an
  // empty or absent User becomes "root".
  TMensagemBus resposta = ABus.LerPropriedades(ACaminho, kInterfaceServico);
  sd_bus_message* m = *resposta;
  VerificarBus(sd_bus_message_enter_container(m, 'a', "{sv}"), "GetAll");
  while (VerificarBus(sd_bus_message_enter_container(m, 'e', "sv"), "GetAll") > 0) {
    const char* nome = "";
    VerificarBus(sd_bus_message_read(m, "s", &nome), "GetAll");
    const std::string propriedade = nome;
    if (propriedade == "ExecStart")
      AConfig.CaminhoBinario = LerExecStart(m);
    else if (propriedade == "User")
      LerTexto(m, AConfig.Usuario);
    else
      VerificarBus(sd_bus_message_skip(m, "v"), "GetAll");
    VerificarBus(sd_bus_message_exit_container(m), "GetAll");
  }
  if (AConfig.Usuario.empty()) AConfig.Usuario = "root";
}

// The lambda copies the name, so the writer can outlive the caller's string.
TBarramentoSystemd::TArgumentos UmaUnidade(const std::string& AUnidade) {
  return [AUnidade](sd_bus_message* m) { return sd_bus_message_append(m, "s", AUnidade.c_str()); };
}

// Writes an "as" array, stops at the first failed append and returns its negative code; the
// container is closed only when every append succeeded.
TBarramentoSystemd::TArgumentos ListaTextos(const std::vector<std::string>& ATextos) {
  return [ATextos](sd_bus_message* m) {
    int r = sd_bus_message_open_container(m, 'a', "s");
    for (const auto& texto : ATextos)
      if (r >= 0) r = sd_bus_message_append(m, "s", texto.c_str());
    return r < 0 ? r : sd_bus_message_close_container(m);
  };
}

// One service unit, known by its unit name FUnidade and object path FCaminho. It holds the
// controller's bus by reference, so it must not outlive the TControleSystemd that opened it.
class TUnidadeSystemd : public IServico {
 public:
  TUnidadeSystemd(TBarramentoSystemd& ABus, std::string ANome, std::string ACaminho)
      : FBus(ABus), FUnidade(NomeUnidade(ANome)), FCaminho(std::move(ACaminho)) {}

  // Each call rereads every property; nothing is cached.
  TServiceStatus LerStatus() override { return StatusDaUnidade(LerPropriedades(FBus, FCaminho)); }

  void Iniciar() override {
    // systemd takes a start of a running unit as done; the wrapper's callers
    // expect to hear that it already runs.
    if (LerStatus().EstadoAtual == estado_servico::Executando)
      throw ErroServico(EALREADY, "An instance of the service is already running.");
    Trabalho("StartUnit");
  }
  // Start and stop queue a job in "replace" mode through Trabalho.
  void Parar() override { Trabalho("StopUnit"); }
  void Pausar() override { FBus.ChamarGerenciador("FreezeUnit", UmaUnidade(FUnidade)); }
  void Continuar() override { FBus.ChamarGerenciador("ThawUnit", UmaUnidade(FUnidade)); }

  TConfigServico LerConfig() override {
    TConfigServico config;
    config.TipoServico = tipo_servico::ProcessoProprio;
    config.TipoInicio = TipoInicioDoArquivo(LerPropriedades(FBus, FCaminho).EstadoArquivo);
    LerServico(FBus, FCaminho, config);
    return config;
  }

  // The steps run in order. A masked unit is unmasked first. Then it is enabled for Automatico, or
  // disabled if it was enabled and another type is wanted. It is masked for Desativado, and the
  // manager is reloaded last. Example: masked to Automatico runs Unmask, Enable, Reload; enabled
  // to Desativado runs Disable, Mask, Reload.
  void AlterarTipoInicio(uint32_t ATipoInicio) override {
    const std::string estado = LerPropriedades(FBus, FCaminho).EstadoArquivo;
    const std::vector<std::string> arquivos{FUnidade};
    const bool habilitada = TipoInicioDoArquivo(estado) == tipo_inicio::Automatico;
    if (TipoInicioDoArquivo(estado) == tipo_inicio::Desativado)
      FBus.ChamarGerenciador("UnmaskUnitFiles", [&](sd_bus_message* m) {
        int r = ListaTextos(arquivos)(m);
        // The runtime flag is true only for "masked-runtime", so the kind of mask that exists is
        // the one removed.
        return r < 0 ? r : sd_bus_message_append(m, "b", estado == "masked-runtime");
      });
    if (ATipoInicio == tipo_inicio::Automatico) {
      FBus.ChamarGerenciador("EnableUnitFiles", [&](sd_bus_message* m) {
        int r = ListaTextos(arquivos)(m);
        // The two booleans are runtime and force, both false.
        return r < 0 ? r : sd_bus_message_append(m, "bb", 0, 0);
      });
    } else if (habilitada) {
      FBus.ChamarGerenciador("DisableUnitFiles", [&](sd_bus_message* m) {
        int r = ListaTextos(arquivos)(m);
        return r < 0 ? r : sd_bus_message_append(m, "b", 0);
      });
    }
    if (ATipoInicio == tipo_inicio::Desativado)
      FBus.ChamarGerenciador("MaskUnitFiles", [&](sd_bus_message* m) {
        int r = ListaTextos(arquivos)(m);
        return r < 0 ? r : sd_bus_message_append(m, "bb", 0, 0);
      });
    // As "systemctl enable" does: the manager rereads the unit files.
    FBus.ChamarGerenciador("Reload");
  }

  // Only dependents that are services are kept, without the suffix: "foo.service" and
  // "multi-user.target" give "foo".
  std::vector<std::string> ListarDependentes() override {
    std::vector<std::string> dependentes;
    for (const auto& unidade : LerPropriedades(FBus, FCaminho).RequeridoPor)
      if (TerminaCom(unidade, kSufixo)) dependentes.push_back(SemSufixo(unidade));
    return dependentes;
  }

 private:
  void Trabalho(const char* AMetodo) {
    FBus.ChamarGerenciador(AMetodo, [&](sd_bus_message* m) {
      // Unit name and job mode.
      return sd_bus_message_append(m, "ss", FUnidade.c_str(), "replace");
    });
  }

  // Refers to the bus owned by TControleSystemd.
  TBarramentoSystemd& FBus;
  std::string FUnidade;
  std::string FCaminho;
};

// systemd serialises changes of unit files itself.
class TSemBloqueio : public IBloqueioServicos {};

// One bus connection, opened from AEndereco, serves the controller and every service it opens.
class TControleSystemd : public IControleServicos {
 public:
  TControleSystemd(const std::string& AEndereco, std::chrono::milliseconds ALimite)
      : FBus(AEndereco), FLimite(ALimite) {}

  // One GetAll per unit, so a listing costs one call for each installed unit.
  std::vector<TEntradaServico> ListarServicos() override {
    std::vector<TEntradaServico> servicos;
    for (const auto& unidade : UnidadesInstaladas()) {
      TPropriedades propriedades = LerPropriedades(FBus, unidade.Caminho);
      servicos.push_back(
          {SemSufixo(unidade.Nome), unidade.Descricao, StatusDaUnidade(propriedades)});
    }
    return servicos;
  }

  // LoadUnit returns an object path even for a name without a unit file; the load state
  // "not-found" then becomes ENOENT. The second argument is ignored.
  std::unique_ptr<IServico> AbrirServico(const std::string& ANome, uint32_t) override {
    TMensagemBus resposta = FBus.ChamarGerenciador("LoadUnit", UmaUnidade(NomeUnidade(ANome)));
    const char* caminho = "";
    // caminho points into the reply; it is copied into a std::string before resposta is destroyed.
    VerificarBus(sd_bus_message_read(*resposta, "o", &caminho), "LoadUnit");
    if (LerPropriedades(FBus, caminho).EstadoCarga == "not-found")
      throw ErroServico(ENOENT, "Unit " + NomeUnidade(ANome) + " not found.");
    return std::make_unique<TUnidadeSystemd>(FBus, ANome, caminho);
  }

  std::unique_ptr<IBloqueioServicos> BloquearBase() override {
    return std::make_unique<TSemBloqueio>();
  }

  // A zero or negative configured limit falls back to 300 seconds.
  std::chrono::milliseconds LimiteEspera() const override {
    return FLimite.count() > 0 ? FLimite : std::chrono::milliseconds(kLimiteEsperaPadrao);
  }

 private:
  // The loaded service units, and those that have a unit file but are not
  // loaded now; instances of templates count, templates themselves do not.
  std::vector<TUnidade> UnidadesInstaladas() {
    const std::vector<std::string> padrao{"*" + kSufixo};
    // Both ByPatterns calls take a list of states and then a list of patterns; the empty list of
    // states means any state.
    auto porPadrao = [&](sd_bus_message* m) {
      int r = ListaTextos({})(m);
      return r < 0 ? r : ListaTextos(padrao)(m);
    };
    std::vector<TUnidade> unidades =
        LerUnidades(*FBus.ChamarGerenciador("ListUnitsByPatterns", porPadrao));
    std::set<std::string> conhecidas;
    for (const auto& u : unidades) conhecidas.insert(u.Nome);

    std::vector<std::string> faltam;
    TMensagemBus arquivos = FBus.ChamarGerenciador("ListUnitFilesByPatterns", porPadrao);
    VerificarBus(sd_bus_message_enter_container(*arquivos, 'a', "(ss)"), "ListUnitFiles");
    const char *caminho, *estado;
    while (VerificarBus(sd_bus_message_read(*arquivos, "(ss)", &caminho, &estado),
                        "ListUnitFiles") > 0) {
      std::string nome = caminho;
      // rfind returning npos plus 1 wraps to 0, so a name without a slash stays whole.
      nome = nome.substr(nome.rfind('/') + 1);
      // Template files such as "foo@.service" are skipped, and names already listed are skipped so
      // that none appears twice.
      if (!TerminaCom(nome, "@" + kSufixo) && !conhecidas.contains(nome)) faltam.push_back(nome);
    }
    if (!faltam.empty()) {
      // The rest are asked for by name, and their rows are appended to the loaded ones.
      auto outras = LerUnidades(*FBus.ChamarGerenciador("ListUnitsByNames", ListaTextos(faltam)));
      unidades.insert(unidades.end(), outras.begin(), outras.end());
    }
    // Drops units with no unit file and any name that is not a service.
    std::erase_if(unidades, [](const TUnidade& u) {
      return u.EstadoCarga == "not-found" || !TerminaCom(u.Nome, kSufixo);
    });
    std::sort(unidades.begin(), unidades.end(),
              [](const TUnidade& a, const TUnidade& b) { return a.Nome < b.Nome; });
    return unidades;
  }

  TBarramentoSystemd FBus;
  std::chrono::milliseconds FLimite;
};

}  // namespace

// The bus connection is opened in TControleSystemd's constructor, through TBarramentoSystemd.
std::unique_ptr<IControleServicos> AbrirControleSystemd(const std::string& AEnderecoBarramento,
                                                        std::chrono::milliseconds ALimiteEspera) {
  return std::make_unique<TControleSystemd>(AEnderecoBarramento, ALimiteEspera);
}

}  // namespace velmarith::plataforma
