// A stand-in for the systemd manager on a private D-Bus bus, for the tests of
// the systemd back end: it owns org.freedesktop.systemd1 and answers the
// Manager methods and the Unit and Service properties the back end uses,
// over a fixed set of units whose jobs take a little while, as real ones do.
//
// Usage: peer_systemd BUS_ADDRESS READY_FILE (the file is created once the
// name is owned).

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// `FalhaAoIniciar` makes a start job end in failed. `ParadaLenta` makes a stop take 600 ms instead
// of 200.
enum class TComportamento { Normal, FalhaAoIniciar, ParadaLenta };

// The text fields hold the values served as Id, Description, LoadState, ActiveState, SubState,
// FreezerState and UnitFileState. `Carregada` decides whether ListUnitsByPatterns lists the unit.
// `TemArquivo` decides whether the file list does. A `Job` of 0 means no job is pending, and
// `Caminho` is the object path.
struct TUnidade {
  std::string Id, Descricao, Carga, Ativo, Sub, Congelamento, Arquivo;
  bool PodeParar = true, PodeCongelar = false, Carregada = true, TemArquivo = true;
  std::vector<std::string> RequeridoPor;
  std::vector<std::string> ExecStart;
  std::string Usuario;
  TComportamento Comportamento = TComportamento::Normal;
  uint32_t Job = 0;
  std::string Caminho;
};

// Being a `std::map`, it yields units sorted by id. Its elements keep their addresses, so the
// pointers registered as vtable userdata stay valid.
std::map<std::string, TUnidade> gUnidades;
// The loop that `Depois` adds timers to and `main` runs.
sd_event* gEvento = nullptr;
// Each job gets the next number, starting at 1.
uint32_t gProximoJob = 1;

// Letters and digits are kept, and every other byte becomes '_' plus two lowercase hex digits. For
// example, "alfa.service" gives ".../unit/alfa_2eservice". `hex` holds the three characters and
// the terminator.
std::string CaminhoDe(const std::string& AId) {
  std::string caminho = "/org/freedesktop/systemd1/unit/";
  for (unsigned char c : AId) {
    char hex[4];
    if (std::isalnum(c)) {
      caminho += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "_%02x", c);
      caminho += hex;
    }
  }
  return caminho;
}

// Fills in the path and the defaults "running" and "loaded". An id added twice keeps the last
// copy.
void Adicionar(TUnidade AUnidade) {
  AUnidade.Caminho = CaminhoDe(AUnidade.Id);
  if (AUnidade.Congelamento.empty()) AUnidade.Congelamento = "running";
  if (AUnidade.Carga.empty()) AUnidade.Carga = "loaded";
  gUnidades[AUnidade.Id] = AUnidade;
}

// Designated initializers must follow the field order of `TUnidade`. Each unit sets up one case
// the tests look for.
void CriarUnidades() {
  Adicionar({.Id = "alfa.service",
             .Descricao = "Serviço Alfa",
             .Ativo = "inactive",
             .Sub = "dead",
             .Arquivo = "enabled",
             .PodeCongelar = true,
             .RequeridoPor = {"beta.service", "multi-user.target"},
             .ExecStart = {"/usr/sbin/alfad", "--config", "/etc/alfa/a b.conf"},
             .Usuario = "alfa"});
  Adicionar({.Id = "beta.service",
             .Descricao = "Beta",
             .Ativo = "active",
             .Sub = "running",
             .Arquivo = "disabled"});
  // A slow stopper, used for a wait on a stop already under way.
  Adicionar({.Id = "capa.service",
             .Descricao = "Capa",
             .Ativo = "active",
             .Sub = "running",
             .Arquivo = "enabled",
             .Comportamento = TComportamento::ParadaLenta});
  Adicionar({.Id = "delta.service",
             .Descricao = "Delta",
             .Ativo = "active",
             .Sub = "running",
             .Congelamento = "frozen",
             .Arquivo = "enabled-runtime",
             .PodeCongelar = true});
  Adicionar({.Id = "epsilon.service",
             .Descricao = "Epsilon",
             .Ativo = "maintenance",
             .Sub = "cleaning",
             .Arquivo = "bad"});
  // Not loaded, so it is listed only through its file until ListUnitsByNames loads it.
  Adicionar({.Id = "eta.service",
             .Descricao = "Eta",
             .Ativo = "inactive",
             .Sub = "dead",
             .Arquivo = "disabled",
             .Carregada = false});
  // Its start job ends in failed.
  Adicionar({.Id = "gama.service",
             .Descricao = "Gama",
             .Ativo = "inactive",
             .Sub = "dead",
             .Arquivo = "static",
             .Comportamento = TComportamento::FalhaAoIniciar});
  // Its start is refused because its file is masked.
  Adicionar({.Id = "teta.service",
             .Descricao = "Teta",
             .Ativo = "inactive",
             .Sub = "dead",
             .Arquivo = "masked"});
  Adicionar({.Id = "zeta.service",
             .Descricao = "Zeta",
             .Ativo = "active",
             .Sub = "running",
             .Arquivo = "indirect",
             .PodeParar = false});
  // Its LoadState is not-found and it has no file, so `Procurar` treats it as absent.
  Adicionar({.Id = "fantasma.service",
             .Descricao = "fantasma.service",
             .Carga = "not-found",
             .Ativo = "inactive",
             .Sub = "dead",
             .TemArquivo = false});
  // Not a service, so it gets no Service interface and is left out of every list.
  Adicionar({.Id = "basic.target",
             .Descricao = "Basic System",
             .Ativo = "active",
             .Sub = "active",
             .Arquivo = "static"});
}

// --- Jobs: a state now, another after a delay ---------------------------------

struct TPasso {
  // Empty strings leave a field as it is. `FimDoJob` clears the unit's job.
  std::string Id;
  std::string Ativo, Sub, Congelamento;
  bool FimDoJob;
};

// Takes ownership of the step, so it is freed on return. The step is applied to the unit with the
// same id, and the one-shot source is released.
int AoPassarTempo(sd_event_source* AFonte, uint64_t, void* AUserdata) {
  std::unique_ptr<TPasso> passo(static_cast<TPasso*>(AUserdata));
  TUnidade& u = gUnidades[passo->Id];
  if (!passo->Ativo.empty()) u.Ativo = passo->Ativo;
  if (!passo->Sub.empty()) u.Sub = passo->Sub;
  if (!passo->Congelamento.empty()) u.Congelamento = passo->Congelamento;
  if (passo->FimDoJob) u.Job = 0;
  sd_event_source_unref(AFonte);
  return 0;
}

// The step goes to the heap and is freed by `AoPassarTempo`. The delay is passed in microseconds,
// so 200 ms becomes 200000.
void Depois(uint64_t AMilissegundos, TPasso APasso) {
  auto* passo = new TPasso(std::move(APasso));
  sd_event_add_time_relative(gEvento, nullptr, CLOCK_MONOTONIC, AMilissegundos * 1000, 0,
                             AoPassarTempo, passo);
}

// An unknown id or one whose LoadState is "not-found" sets NoSuchUnit and returns null.
TUnidade* Procurar(const char* AId, sd_bus_error* AErro) {
  auto it = gUnidades.find(AId);
  if (it == gUnidades.end() || it->second.Carga == "not-found") {
    sd_bus_error_setf(AErro, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not found.", AId);
    return nullptr;
  }
  return &it->second;
}

// The reply is the job's object path. `Job` stays non-zero until a later step clears it.
int ResponderJob(sd_bus_message* m, TUnidade& u) {
  u.Job = gProximoJob++;
  const std::string job = "/org/freedesktop/systemd1/job/" + std::to_string(u.Job);
  return sd_bus_reply_method_return(m, "o", job.c_str());
}

// A masked file is refused. An active unit answers with a job that ends after 1 ms, with no state
// change. Otherwise the unit goes to activating/start at once, and after 200 ms to active/running,
// or to failed/failed for `FalhaAoIniciar`.
int StartUnit(sd_bus_message* m, void*, sd_bus_error* erro) {
  const char *id, *modo;
  int r = sd_bus_message_read(m, "ss", &id, &modo);
  if (r < 0) return r;
  TUnidade* u = Procurar(id, erro);
  if (!u) return -ENOENT;
  if (u->Arquivo == "masked")
    return sd_bus_error_setf(erro, "org.freedesktop.systemd1.UnitMasked", "Unit %s is masked.", id);
  if (u->Ativo == "active") {  // nothing to do: the job ends at once
    Depois(1, {id, "", "", "", true});
    return ResponderJob(m, *u);
  }
  u->Ativo = "activating";
  u->Sub = "start";
  if (u->Comportamento == TComportamento::FalhaAoIniciar)
    Depois(200, {id, "failed", "failed", "", true});
  else
    Depois(200, {id, "active", "running", "", true});
  return ResponderJob(m, *u);
}

// Neither CanStop nor the current state is checked. After 200 ms, or 600 for `ParadaLenta`, the
// unit is inactive/dead and its freezer state is back to running.
int StopUnit(sd_bus_message* m, void*, sd_bus_error* erro) {
  const char *id, *modo;
  int r = sd_bus_message_read(m, "ss", &id, &modo);
  if (r < 0) return r;
  TUnidade* u = Procurar(id, erro);
  if (!u) return -ENOENT;
  u->Ativo = "deactivating";
  u->Sub = "stop";
  Depois(u->Comportamento == TComportamento::ParadaLenta ? 600 : 200,
         {id, "inactive", "dead", "running", true});
  return ResponderJob(m, *u);
}

// Only an active unit with CanFreeze may change. The transition state is set at once and the final
// one after 100 ms. The job is left untouched.
int Congelar(sd_bus_message* m, sd_bus_error* erro, const char* ATransicao, const char* AFim) {
  const char* id;
  int r = sd_bus_message_read(m, "s", &id);
  if (r < 0) return r;
  TUnidade* u = Procurar(id, erro);
  if (!u) return -ENOENT;
  if (!u->PodeCongelar || u->Ativo != "active")
    return sd_bus_error_setf(erro, "org.freedesktop.DBus.Error.NotSupported",
                             "Unit '%s' does not support freezing.", id);
  u->Congelamento = ATransicao;
  Depois(100, {id, "", "", AFim, false});
  return sd_bus_reply_method_return(m, "");
}

int FreezeUnit(sd_bus_message* m, void*, sd_bus_error* e) {
  return Congelar(m, e, "freezing", "frozen");
}
int ThawUnit(sd_bus_message* m, void*, sd_bus_error* e) {
  return Congelar(m, e, "thawing", "running");
}

// Replies with the object path of a known unit.
int LoadUnit(sd_bus_message* m, void*, sd_bus_error* erro) {
  const char* id;
  int r = sd_bus_message_read(m, "s", &id);
  if (r < 0) return r;
  TUnidade* u = Procurar(id, erro);
  if (!u) return -ENOENT;
  return sd_bus_reply_method_return(m, "o", u->Caminho.c_str());
}

// The fields go in the order of the list signature: id, description, load, active and sub states,
// an empty following unit, path, then the job id, type and path.
int AnexarUnidade(sd_bus_message* r, const TUnidade& u) {
  return sd_bus_message_append(r, "(ssssssouso)", u.Id.c_str(), u.Descricao.c_str(),
                               u.Carga.c_str(), u.Ativo.c_str(), u.Sub.c_str(), "",
                               u.Caminho.c_str(), u.Job, u.Job ? "start" : "",
                               u.Job ? "/org/freedesktop/systemd1/job/1" : "/");
}

// Reads one string array and takes ownership of the strings, freeing each after copying. A failed
// read gives an empty list.
std::vector<std::string> LerTextos(sd_bus_message* m) {
  char** textos = nullptr;
  std::vector<std::string> lista;
  if (sd_bus_message_read_strv(m, &textos) < 0) return lista;
  for (char** t = textos; t && *t; ++t) lista.emplace_back(*t), free(*t);
  free(textos);
  return lista;
}

// Both incoming arrays are read and ignored. The reply holds every loaded service, in id order.
int ListUnitsByPatterns(sd_bus_message* m, void*, sd_bus_error*) {
  LerTextos(m);
  LerTextos(m);
  sd_bus_message* r = nullptr;
  sd_bus_message_new_method_return(m, &r);
  sd_bus_message_open_container(r, 'a', "(ssssssouso)");
  for (const auto& [id, u] : gUnidades)
    if (u.Carregada && id.ends_with(".service")) AnexarUnidade(r, u);
  sd_bus_message_close_container(r);
  int rc = sd_bus_send(nullptr, r, nullptr);
  sd_bus_message_unref(r);
  return rc;
}

// Unknown names are skipped. Naming a unit marks it loaded, so later pattern lists include it.
int ListUnitsByNames(sd_bus_message* m, void*, sd_bus_error*) {
  sd_bus_message* r = nullptr;
  sd_bus_message_new_method_return(m, &r);
  sd_bus_message_open_container(r, 'a', "(ssssssouso)");
  for (const auto& id : LerTextos(m)) {
    auto it = gUnidades.find(id);
    if (it == gUnidades.end()) continue;
    it->second.Carregada = true;  // as systemd does: asking loads the unit
    AnexarUnidade(r, it->second);
  }
  sd_bus_message_close_container(r);
  int rc = sd_bus_send(nullptr, r, nullptr);
  sd_bus_message_unref(r);
  return rc;
}

// Each service that has a file is listed under /lib/systemd/system, plus a "modelo@.service"
// template entry.
int ListUnitFilesByPatterns(sd_bus_message* m, void*, sd_bus_error*) {
  LerTextos(m);
  LerTextos(m);
  sd_bus_message* r = nullptr;
  sd_bus_message_new_method_return(m, &r);
  sd_bus_message_open_container(r, 'a', "(ss)");
  for (const auto& [id, u] : gUnidades)
    if (u.TemArquivo && id.ends_with(".service"))
      sd_bus_message_append(r, "(ss)", ("/lib/systemd/system/" + id).c_str(), u.Arquivo.c_str());
  sd_bus_message_append(r, "(ss)", "/lib/systemd/system/modelo@.service", "disabled");
  sd_bus_message_close_container(r);
  int rc = sd_bus_send(nullptr, r, nullptr);
  sd_bus_message_unref(r);
  return rc;
}

// The unit file methods set every named file to AEstado and report no change
// list (the back end reads the state again).
int MudarArquivos(sd_bus_message* m, const char* AEstado, const char* AResto, bool ACarrega) {
  // Only known ids change. The rest of the arguments are skipped using the signature in `AResto`.
  // Only EnableUnitFiles' reply starts with a boolean before the empty change list.
  for (const auto& id : LerTextos(m))
    if (gUnidades.count(id)) gUnidades[id].Arquivo = AEstado;
  int r = sd_bus_message_skip(m, AResto);
  if (r < 0) return r;
  sd_bus_message* resposta = nullptr;
  sd_bus_message_new_method_return(m, &resposta);
  if (ACarrega) sd_bus_message_append(resposta, "b", 1);
  sd_bus_message_open_container(resposta, 'a', "(sss)");
  sd_bus_message_close_container(resposta);
  int rc = sd_bus_send(nullptr, resposta, nullptr);
  sd_bus_message_unref(resposta);
  return rc;
}

int EnableUnitFiles(sd_bus_message* m, void*, sd_bus_error*) {
  return MudarArquivos(m, "enabled", "bb", true);
}
int DisableUnitFiles(sd_bus_message* m, void*, sd_bus_error*) {
  return MudarArquivos(m, "disabled", "b", false);
}
int MaskUnitFiles(sd_bus_message* m, void*, sd_bus_error*) {
  return MudarArquivos(m, "masked", "bb", false);
}
// Unmasked files become "disabled".
int UnmaskUnitFiles(sd_bus_message* m, void*, sd_bus_error*) {
  return MudarArquivos(m, "disabled", "b", false);
}
// Replies empty and changes no state.
int Reload(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

// --- Properties ---------------------------------------------------------------

#define PROPRIEDADE_TEXTO(NOME, CAMPO)                                                 \
  int NOME(sd_bus*, const char*, const char*, const char*, sd_bus_message* r, void* u, \
           sd_bus_error*) {                                                            \
    return sd_bus_message_append(r, "s", static_cast<TUnidade*>(u)->CAMPO.c_str());    \
  }
// Each getter reads its field from the unit that was registered as userdata for the object path.
PROPRIEDADE_TEXTO(PropId, Id)
PROPRIEDADE_TEXTO(PropDescricao, Descricao)
PROPRIEDADE_TEXTO(PropCarga, Carga)
PROPRIEDADE_TEXTO(PropAtivo, Ativo)
PROPRIEDADE_TEXTO(PropSub, Sub)
PROPRIEDADE_TEXTO(PropCongelamento, Congelamento)
PROPRIEDADE_TEXTO(PropArquivo, Arquivo)
PROPRIEDADE_TEXTO(PropUsuario, Usuario)

int PropPodeParar(sd_bus*, const char*, const char*, const char*, sd_bus_message* r, void* u,
                  sd_bus_error*) {
  return sd_bus_message_append(r, "b", static_cast<TUnidade*>(u)->PodeParar);
}
int PropPodeCongelar(sd_bus*, const char*, const char*, const char*, sd_bus_message* r, void* u,
                     sd_bus_error*) {
  return sd_bus_message_append(r, "b", static_cast<TUnidade*>(u)->PodeCongelar);
}
// A pending job is reported with a fixed job path, whatever its number.
int PropJob(sd_bus*, const char*, const char*, const char*, sd_bus_message* r, void* u,
            sd_bus_error*) {
  auto* unidade = static_cast<TUnidade*>(u);
  return sd_bus_message_append(r, "(uo)", unidade->Job,
                               unidade->Job ? "/org/freedesktop/systemd1/job/1" : "/");
}
// Once an append fails, the rest are skipped and that error is returned.
int PropRequeridoPor(sd_bus*, const char*, const char*, const char*, sd_bus_message* r, void* u,
                     sd_bus_error*) {
  int rc = sd_bus_message_open_container(r, 'a', "s");
  for (const auto& id : static_cast<TUnidade*>(u)->RequeridoPor)
    if (rc >= 0) rc = sd_bus_message_append(r, "s", id.c_str());
  return rc < 0 ? rc : sd_bus_message_close_container(r);
}
// Each command is encoded as its path, its argv including the path, a false flag, four zero times,
// pid 0 and two zero status values. An empty ExecStart gives an empty array.
int PropExecStart(sd_bus*, const char*, const char*, const char*, sd_bus_message* r, void* u,
                  sd_bus_error*) {
  auto* unidade = static_cast<TUnidade*>(u);
  sd_bus_message_open_container(r, 'a', "(sasbttttuii)");
  if (!unidade->ExecStart.empty()) {
    sd_bus_message_open_container(r, 'r', "sasbttttuii");
    sd_bus_message_append(r, "s", unidade->ExecStart[0].c_str());
    sd_bus_message_open_container(r, 'a', "s");
    for (const auto& palavra : unidade->ExecStart) sd_bus_message_append(r, "s", palavra.c_str());
    sd_bus_message_close_container(r);
    sd_bus_message_append(r, "bttttuii", 0, 0ull, 0ull, 0ull, 0ull, 0u, 0, 0);
    sd_bus_message_close_container(r);
  }
  return sd_bus_message_close_container(r);
}

// Each entry gives the method name, its input and output D-Bus signatures, and the handler.
const sd_bus_vtable kGerenciador[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ListUnitsByPatterns", "asas", "a(ssssssouso)", ListUnitsByPatterns, 0),
    SD_BUS_METHOD("ListUnitsByNames", "as", "a(ssssssouso)", ListUnitsByNames, 0),
    SD_BUS_METHOD("ListUnitFilesByPatterns", "asas", "a(ss)", ListUnitFilesByPatterns, 0),
    SD_BUS_METHOD("LoadUnit", "s", "o", LoadUnit, 0),
    SD_BUS_METHOD("StartUnit", "ss", "o", StartUnit, 0),
    SD_BUS_METHOD("StopUnit", "ss", "o", StopUnit, 0),
    SD_BUS_METHOD("FreezeUnit", "s", "", FreezeUnit, 0),
    SD_BUS_METHOD("ThawUnit", "s", "", ThawUnit, 0),
    SD_BUS_METHOD("EnableUnitFiles", "asbb", "ba(sss)", EnableUnitFiles, 0),
    SD_BUS_METHOD("DisableUnitFiles", "asb", "a(sss)", DisableUnitFiles, 0),
    SD_BUS_METHOD("MaskUnitFiles", "asbb", "a(sss)", MaskUnitFiles, 0),
    SD_BUS_METHOD("UnmaskUnitFiles", "asb", "a(sss)", UnmaskUnitFiles, 0),
    SD_BUS_METHOD("Reload", "", "", Reload, 0),
    SD_BUS_VTABLE_END};

// Served on every unit's path, with the unit as userdata.
const sd_bus_vtable kUnidade[] = {SD_BUS_VTABLE_START(0),
                                  SD_BUS_PROPERTY("Id", "s", PropId, 0, 0),
                                  SD_BUS_PROPERTY("Description", "s", PropDescricao, 0, 0),
                                  SD_BUS_PROPERTY("LoadState", "s", PropCarga, 0, 0),
                                  SD_BUS_PROPERTY("ActiveState", "s", PropAtivo, 0, 0),
                                  SD_BUS_PROPERTY("SubState", "s", PropSub, 0, 0),
                                  SD_BUS_PROPERTY("FreezerState", "s", PropCongelamento, 0, 0),
                                  SD_BUS_PROPERTY("UnitFileState", "s", PropArquivo, 0, 0),
                                  SD_BUS_PROPERTY("CanStop", "b", PropPodeParar, 0, 0),
                                  SD_BUS_PROPERTY("CanFreeze", "b", PropPodeCongelar, 0, 0),
                                  SD_BUS_PROPERTY("Job", "(uo)", PropJob, 0, 0),
                                  SD_BUS_PROPERTY("RequiredBy", "as", PropRequeridoPor, 0, 0),
                                  SD_BUS_VTABLE_END};

// Added only on paths of ".service" units.
const sd_bus_vtable kServico[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("ExecStart", "a(sasbttttuii)", PropExecStart, 0, 0),
    SD_BUS_PROPERTY("User", "s", PropUsuario, 0, 0), SD_BUS_VTABLE_END};

}  // namespace

// The exit code is 2 for a wrong argument count and 1 when the bus cannot be opened or the name
// cannot be owned.
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  CriarUnidades();
  sd_bus* bus = nullptr;
  // Client mode makes the connection register on the bus, which owning a name needs.
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
    return 1;
  sd_event_default(&gEvento);
  sd_bus_attach_event(bus, gEvento, 0);
  sd_bus_set_exit_on_disconnect(bus, 1);
  sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", kGerenciador, nullptr);
  // Every unit gets the Unit interface on its own path.
  for (auto& [id, u] : gUnidades) {
    sd_bus_add_object_vtable(bus, nullptr, u.Caminho.c_str(), "org.freedesktop.systemd1.Unit",
                             kUnidade, &u);
    if (id.ends_with(".service"))
      sd_bus_add_object_vtable(bus, nullptr, u.Caminho.c_str(), "org.freedesktop.systemd1.Service",
                               kServico, &u);
  }
  // The ready file is created only after the name is owned, so a test that waits for the file
  // finds the manager on the bus.
  if (sd_bus_request_name(bus, "org.freedesktop.systemd1", 0) < 0) return 1;
  if (FILE* pronto = std::fopen(argv[2], "w")) std::fclose(pronto);
  return sd_event_loop(gEvento) < 0 ? 1 : 0;
}
