// Service control over LSB init scripts in /etc/init.d: the state comes from
// the script's "status" exit code, start and stop go through the script, the
// start type is read from the rc links and written by update-rc.d. Init
// scripts cannot pause a service.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Plataforma/Arquivos.h"
#include "Plataforma/Posix/ServicosPosix.h"

namespace velmarith::plataforma {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The directory whose executable entries are the services; TBloqueioInit locks it as well.
const std::string kDiretorioInit = "/etc/init.d";
const std::string kUpdateRcD = "/usr/sbin/update-rc.d";
// Bound on each "status" run; kLimiteAcao bounds start, stop and update-rc.d runs, which
// ExecutarPrograma kills once they go past it.
constexpr auto kLimiteStatus = 30s;
constexpr auto kLimiteAcao = 300s;
// Init scripts run synchronously: when "start" has returned, the daemon is
// up or about to be within moments.
constexpr auto kLimiteEsperaPadrao = 60s;

// Files in /etc/init.d that are not services.
bool ScriptDeServico(const fs::directory_entry& AEntrada) {
  const std::string nome = AEntrada.path().filename().string();
  // Skips hidden files, the rc and rcS dispatchers, README, skeleton, files left by the package
  // manager (".dpkg-") and editor backups ending in "~".
  if (nome.empty() || nome[0] == '.' || nome == "rc" || nome == "rcS" || nome == "README" ||
      nome == "skeleton" || nome.find(".dpkg-") != std::string::npos || nome.back() == '~')
    return false;
  std::error_code erro;
  // The error_code form makes a broken entry count as no service instead of throwing; the caller
  // must also be able to execute it.
  return AEntrada.is_regular_file(erro) && ::access(AEntrada.path().c_str(), X_OK) == 0;
}

// The "# Key: value" lines of the script's LSB comment block.
std::map<std::string, std::string> CabecalhoLsb(const std::string& ACaminho) {
  // Keys are the text between "# " and the first colon, and values are trimmed of blanks and a
  // trailing carriage return, so "# Provides:   foo bar" gives "Provides" = "foo bar". Lines
  // before BEGIN are ignored and reading stops at END; a repeated key keeps its last value, and a
  // missing file gives an empty map.
  std::map<std::string, std::string> campos;
  std::ifstream arquivo(ACaminho);
  std::string linha;
  bool dentro = false;
  while (std::getline(arquivo, linha)) {
    if (linha.rfind("### BEGIN INIT INFO", 0) == 0) {
      dentro = true;
    } else if (linha.rfind("### END INIT INFO", 0) == 0) {
      break;
    } else if (dentro && linha.rfind("# ", 0) == 0) {
      auto doisPontos = linha.find(':');
      if (doisPontos == std::string::npos) continue;
      std::string valor = linha.substr(doisPontos + 1);
      valor.erase(0, valor.find_first_not_of(" \t"));
      valor.erase(valor.find_last_not_of(" \t\r") + 1);
      campos[linha.substr(2, doisPontos - 2)] = valor;
    }
  }
  return campos;
}

// Splits on whitespace; empty text gives no words.
std::vector<std::string> Palavras(const std::string& ATexto) {
  std::istringstream fluxo(ATexto);
  std::vector<std::string> palavras;
  for (std::string palavra; fluxo >> palavra;) palavras.push_back(palavra);
  return palavras;
}

// Turns an LSB action exit code into text for error messages; codes 1 and above 7 fall to the
// generic text.
std::string SignificadoLsb(int ACodigo) {
  switch (ACodigo) {
    case 2:
      return "invalid or excess arguments";
    case 3:
      return "unimplemented feature";
    case 4:
      return "user had insufficient privilege";
    case 5:
      return "program is not installed";
    case 6:
      return "program is not configured";
    case 7:
      return "program is not running";
    default:
      return "generic or unspecified error";
  }
}

// Only exit code 0 counts as running, and only then are stop and shutdown accepted. For example,
// exit code 3 gives Parado with no controls.
TServiceStatus StatusDoCodigo(int ACodigo) {
  TServiceStatus status;
  status.TipoServico = tipo_servico::ProcessoProprio;
  switch (ACodigo) {
    case 0:
      status.EstadoAtual = estado_servico::Executando;
      status.ControlesAceitos = controle_aceito::Parar | controle_aceito::Desligar;
      break;
    case 4:  // "program or service status is unknown"
      status.EstadoAtual = estado_servico::Desconhecido;
      break;
    default:  // 1 to 3 (dead or not running), or a script without "status"
      status.EstadoAtual = estado_servico::Parado;
      break;
  }
  return status;
}

// A status run that cannot start or passes kLimiteStatus raises EOSError from ExecutarPrograma.
TServiceStatus StatusScript(const std::string& ACaminho) {
  return StatusDoCodigo(ExecutarPrograma({ACaminho, "status"}, kLimiteStatus));
}

// S links in a boot or multi-user runlevel start the service at boot; K links
// there alone (what "update-rc.d disable" leaves) keep it from starting.
uint32_t TipoInicioDosLinks(const std::string& ANome) {
  bool parada = false;
  // Runlevels are checked in this order; the first S link found settles the answer.
  for (const char* nivel : {"S", "2", "3", "4", "5"}) {
    std::error_code erro;
    // Through the error_code overload a missing rc directory is just an empty loop.
    for (const auto& link : fs::directory_iterator(std::string("/etc/rc") + nivel + ".d", erro)) {
      const std::string nome = link.path().filename().string();
      // A link matches only if it is S or K, two digits, then exactly the service name: for "foo",
      // "S01foo" and "K99foo" match, while "S01foobar" fails the length test.
      if (nome.size() != ANome.size() + 3 || nome.compare(3, std::string::npos, ANome) != 0 ||
          !std::isdigit(static_cast<unsigned char>(nome[1])) ||
          !std::isdigit(static_cast<unsigned char>(nome[2])))
        continue;
      if (nome[0] == 'S') return tipo_inicio::Automatico;
      if (nome[0] == 'K') parada = true;
    }
  }
  // No links at all gives Manual; only K links gives Desativado.
  return parada ? tipo_inicio::Desativado : tipo_inicio::Manual;
}

// A nonzero exit becomes ErroServico with that code and the joined command, for example
// "/usr/sbin/update-rc.d foo enable failed with exit code 1".
void UpdateRcD(const std::vector<std::string>& AArgumentos) {
  std::vector<std::string> argv{kUpdateRcD};
  argv.insert(argv.end(), AArgumentos.begin(), AArgumentos.end());
  int codigo = ExecutarPrograma(argv, kLimiteAcao);
  if (codigo != 0) {
    std::string linha;
    for (const auto& a : argv) linha += (linha.empty() ? "" : " ") + a;
    throw ErroServico(codigo, linha + " failed with exit code " + std::to_string(codigo));
  }
}

// One script as a service: FNome is its file name and FCaminho its full path. Every query runs the
// script or rereads its files, so nothing is cached.
class TScriptInit : public IServico {
 public:
  TScriptInit(std::string ANome, std::string ACaminho)
      : FNome(std::move(ANome)), FCaminho(std::move(ACaminho)) {}

  TServiceStatus LerStatus() override { return StatusScript(FCaminho); }

  // Status is asked first so that a running service raises EALREADY instead of running "start"
  // again.
  void Iniciar() override {
    if (LerStatus().EstadoAtual == estado_servico::Executando)
      throw ErroServico(EALREADY, "An instance of the service is already running.");
    Acao("start");
  }
  void Parar() override { Acao("stop"); }
  void Pausar() override { SemPausa(); }
  void Continuar() override { SemPausa(); }

  // Only the start type, binary path and account are filled; the start type comes from the rc
  // links.
  TConfigServico LerConfig() override {
    TConfigServico config;
    config.TipoServico = tipo_servico::ProcessoProprio;
    config.TipoInicio = TipoInicioDosLinks(FNome);
    config.CaminhoBinario = FCaminho;
    config.Usuario = "root";  // init scripts run as root and drop rights themselves
    return config;
  }

  // "defaults" first creates the links, which enable and disable then switch. Any other type
  // removes the links with -f, which reads back as Manual. Each call runs separately, so if the
  // second one fails the links from the first remain.
  void AlterarTipoInicio(uint32_t ATipoInicio) override {
    switch (ATipoInicio) {
      case tipo_inicio::Automatico:
        UpdateRcD({FNome, "defaults"});
        UpdateRcD({FNome, "enable"});
        break;
      case tipo_inicio::Desativado:
        UpdateRcD({FNome, "defaults"});
        UpdateRcD({FNome, "disable"});
        break;
      default:
        UpdateRcD({"-f", FNome, "remove"});
        break;
    }
  }

  // Scripts that need one of the facilities this script provides, to start
  // or to stop.
  std::vector<std::string> ListarDependentes() override {
    // Facilities come from Provides, or else the script's own name. A script depends on this one
    // when its Required-Start or Required-Stop names any of them. Every other script's header is
    // read on each call.
    auto proprio = CabecalhoLsb(FCaminho);
    auto fornece = Palavras(proprio["Provides"]);
    if (fornece.empty()) fornece.push_back(FNome);
    std::vector<std::string> dependentes;
    for (const auto& entrada : OrdenarEntradas()) {
      const std::string nome = entrada.path().filename().string();
      if (nome == FNome) continue;
      auto cabecalho = CabecalhoLsb(entrada.path().string());
      // operator[] gives an empty string for a missing field, so a script without these fields
      // requires nothing.
      auto requer = Palavras(cabecalho["Required-Start"] + " " + cabecalho["Required-Stop"]);
      bool depende = std::any_of(requer.begin(), requer.end(), [&](const std::string& r) {
        return std::find(fornece.begin(), fornece.end(), r) != fornece.end();
      });
      if (depende) dependentes.push_back(nome);
    }
    return dependentes;
  }

  // Service scripts sorted by path, since directory order is unspecified. A failure to read the
  // directory raises ErroServico with the error's value and message. ListarServicos uses it too.
  static std::vector<fs::directory_entry> OrdenarEntradas() {
    std::vector<fs::directory_entry> entradas;
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(kDiretorioInit, erro))
      if (ScriptDeServico(entrada)) entradas.push_back(entrada);
    if (erro) throw ErroServico(erro.value(), erro.message() + ": " + kDiretorioInit);
    std::sort(entradas.begin(), entradas.end(),
              [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return entradas;
  }

 private:
  // The script's exit code becomes the error code, explained by SignificadoLsb; for example, exit
  // code 4 on start reads "... start: user had insufficient privilege (exit code 4)".
  void Acao(const char* AAcao) {
    int codigo = ExecutarPrograma({FCaminho, AAcao}, kLimiteAcao);
    if (codigo != 0)
      throw ErroServico(codigo, FCaminho + " " + AAcao + ": " + SignificadoLsb(codigo) +
                                    " (exit code " + std::to_string(codigo) + ")");
  }
  // Pause and continue both raise ENOTSUP.
  [[noreturn]] void SemPausa() {
    throw ErroServico(ENOTSUP, "Init scripts cannot pause or continue a service: " + FNome);
  }

  std::string FNome;
  std::string FCaminho;
};

// Holds /etc/init.d locked while update-rc.d changes its links.
class TBloqueioInit : public IBloqueioServicos {
 public:
  // The lock is on the directory itself and is held from construction until the object is
  // destroyed.
  TBloqueioInit() : FBloqueio(kDiretorioInit + "/.") {}

 private:
  TBloqueioArquivo FBloqueio;
};

class TControleScriptsInit : public IControleServicos {
 public:
  // A system without /etc/init.d fails here with the stat errno, not at the first listing.
  explicit TControleScriptsInit(std::chrono::milliseconds ALimite) : FLimite(ALimite) {
    struct stat info {};
    if (::stat(kDiretorioInit.c_str(), &info) != 0) throw ErroSistema(errno);
  }

  // The display name is Short-Description, or the file name when that is empty.
  std::vector<TEntradaServico> ListarServicos() override {
    std::vector<TEntradaServico> servicos;
    for (const auto& entrada : TScriptInit::OrdenarEntradas()) {
      TEntradaServico servico;
      servico.Nome = entrada.path().filename().string();
      servico.NomeExibicao = CabecalhoLsb(entrada.path().string())["Short-Description"];
      if (servico.NomeExibicao.empty()) servico.NomeExibicao = servico.Nome;
      try {
        servico.Status = StatusScript(entrada.path().string());
      } catch (const EOSError&) {
        // One broken script must not hide every other service.
        servico.Status.EstadoAtual = estado_servico::Desconhecido;
      }
      servicos.push_back(std::move(servico));
    }
    return servicos;
  }

  // The second argument is ignored. Empty names, ".", ".." and names with a slash, which could
  // reach outside /etc/init.d, are refused like a missing or non-regular file, all with ENOENT.
  std::unique_ptr<IServico> AbrirServico(const std::string& ANome, uint32_t) override {
    const std::string caminho = kDiretorioInit + "/" + ANome;
    struct stat info {};
    if (ANome.empty() || ANome == "." || ANome == ".." || ANome.find('/') != std::string::npos ||
        ::stat(caminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      throw ErroServico(ENOENT, "The service does not exist: " + ANome);
    return std::make_unique<TScriptInit>(ANome, caminho);
  }

  std::unique_ptr<IBloqueioServicos> BloquearBase() override {
    return std::make_unique<TBloqueioInit>();
  }

  // A zero or negative configured limit falls back to 60 seconds.
  std::chrono::milliseconds LimiteEspera() const override {
    return FLimite.count() > 0 ? FLimite : std::chrono::milliseconds(kLimiteEsperaPadrao);
  }

 private:
  std::chrono::milliseconds FLimite;
};

}  // namespace

std::unique_ptr<IControleServicos> AbrirControleScriptsInit(
    std::chrono::milliseconds ALimiteEspera) {
  return std::make_unique<TControleScriptsInit>(ALimiteEspera);
}

}  // namespace velmarith::plataforma
