// Entry point of the service program. Without a switch it serves in the
// foreground until SIGTERM or SIGINT; "INSTALL" and "UNINSTALL" (after "/" or
// "-", any case) register and remove the service; "SILENT" with either
// suppresses the reports. "/EXECUTAR <task>" runs one task now and "/ESTADO"
// prints every task's state (LinhaComando.h).
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Agenda/LinhaComando.h"
#include "Agenda/RegistroServico.h"
#include "Agenda/untMain.h"
#include "Comum/ConfiguracaoInstalacao.h"
#include "Comum/IniFile.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"
#include "Plataforma/HospedeiroServico.h"
#include "Plataforma/Memoria.h"
#include "Plataforma/PosseDaPasta.h"

namespace {

using namespace velmarith;

struct TOpcoes {
  bool Instalar = false, Desinstalar = false, Silencioso = false;
  bool Executar = false, Estado = false, Cancelar = false;
  std::string Tarefa;
};

bool EhOpcao(std::string AArgumento, const char* ANome) {
  if (AArgumento.size() < 2 || (AArgumento[0] != '/' && AArgumento[0] != '-')) return false;
  AArgumento.erase(0, 1);
  for (char& c : AArgumento) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return AArgumento == ANome;
}

TOpcoes LerOpcoes(int argc, char* argv[]) {
  TOpcoes opcoes;
  for (int i = 1; i < argc; ++i) {
    opcoes.Instalar |= EhOpcao(argv[i], "INSTALL");
    opcoes.Desinstalar |= EhOpcao(argv[i], "UNINSTALL");
    opcoes.Silencioso |= EhOpcao(argv[i], "SILENT");
    opcoes.Estado |= EhOpcao(argv[i], "ESTADO");
    if (EhOpcao(argv[i], "EXECUTAR")) {
      opcoes.Executar = true;
      if (i + 1 < argc) opcoes.Tarefa = argv[++i];
    }
    if (EhOpcao(argv[i], "CANCELAR")) {
      opcoes.Cancelar = true;
      if (i + 1 < argc) opcoes.Tarefa = argv[++i];
    }
  }
  return opcoes;
}

plataforma::TRegistroServico Registro() {
  return RegistroServico(plataforma::DiretorioExecutavel() + "Servico_Copias");
}

int Registrar(const TOpcoes& AOpcoes) {
  const bool instalar = AOpcoes.Instalar;
  try {
    if (instalar)
      plataforma::InstalarServico(Registro());
    else
      plataforma::DesinstalarServico(Registro());
    if (!AOpcoes.Silencioso) {
      std::puts(instalar ? "Service installed successfully" : "Service uninstalled successfully");
    }
    return 0;
  } catch (const std::exception& erro) {
    if (!AOpcoes.Silencioso) {
      std::fprintf(stderr, "Service \"%s\" failed to %s with error: \"%s\"\n",
                   NOME_EXIBICAO_SERVICO, instalar ? "install" : "uninstall", erro.what());
    }
    return 1;
  }
}

// Temporary files of INI writers killed before their rename.
void RemoverTemporariosIni(const std::string& APasta) {
  try {
    const plataforma::TBloqueioArquivo bloqueio(APasta + ARQUIVO_TAREFAS);
    for (const char* nome : {ARQUIVO_TAREFAS, ARQUIVO_CONFIG, ARQUIVO_HISTORICO}) {
      plataforma::RemoverTemporariosAbandonados(APasta + nome);
    }
  } catch (const std::exception&) {
    // Left for the next write of each file, which removes them too.
  }
}

// The metrics folder of instalacao.ini; empty: no metrics.
std::string PastaMetricas() {
  try {
    return TIniFile(ArquivoInstalacao("instalacao.ini")).ReadString("METRICAS", "pasta", "");
  } catch (const std::exception&) {
    return {};
  }
}

int Servir() {
  plataforma::AdiarPedidosParada();
  // One service per set of INI files: a second one would run every due task
  // again.
  const std::string pasta = CaminhoArquivoConfiguracao("");
  std::unique_ptr<plataforma::TPosseDaPasta> posse;
  try {
    posse = std::make_unique<plataforma::TPosseDaPasta>(pasta);
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "Servico_Copias: não foi possível reservar a pasta %s: %s\n",
                 pasta.c_str(), erro.what());
    return 1;
  }
  if (!posse->Adquirida()) {
    std::fprintf(stderr,
                 "Servico_Copias: outro serviço já está em execução para os arquivos de %s "
                 "(tarefas.ini, config.ini, history.ini). Este não será iniciado.\n",
                 pasta.c_str());
    return 1;
  }
  RemoverTemporariosIni(pasta);
  plataforma::ManterMemoriaEntrePassos();
  const TRelogio& relogio = TRelogioSistema::Instancia();
  auto controle = std::make_shared<TControleTarefas>();
  auto estado = std::make_shared<TRegistroEstado>(pasta, relogio, true, PastaMetricas());
  TVelmarith_Backup modulo(pasta, relogio, std::make_unique<TDespachoReal>(controle, relogio),
                           controle, estado);
  estado->IniciarGravacao();
  bool ok = true;
  modulo.ServiceStart(ok);
  plataforma::ServirAteParada([&] { modulo.TimerTimer(); });
  modulo.ServiceStop(ok);
  if (!modulo.AguardarTarefasBanco(ESPERA_TAREFAS, GRACA_TAREFAS)) {
    // A job that would not stop still uses the process's shared state; end
    // without running the destructors under its feet.
    std::_Exit(1);
  }
  return 0;
}

// Runs a command-line request; what it raises is said plainly. An account
// that may not read the data folder is told what it takes, since the folder
// is closed on purpose: its group may run any command as root.
int Comando(const std::string& APasta, const std::function<int()>& AComando) {
  try {
    return AComando();
  } catch (const EOSError& erro) {
    if (erro.Codigo() != EACCES && erro.Codigo() != EPERM) {
      std::fprintf(stderr, "Servico_Copias: %s\n", erro.what());
      return 1;
    }
    std::fprintf(stderr,
                 "Servico_Copias: esta conta não pode ler a pasta de dados %s (%s). Ela guarda "
                 "as senhas das tarefas e dá poderes de root a quem pode gravá-la: use o root "
                 "ou uma conta do grupo dono da pasta (velmarith-backup, na instalação pelo "
                 "pacote).\n",
                 APasta.c_str(), TextoErroSistema(erro.Codigo()).c_str());
    return 1;
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "Servico_Copias: %s\n", erro.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before any password is read: the service and a run from the command
  // line alike.
  plataforma::ProtegerMemoria();
  std::setlocale(LC_ALL, "");
  const TOpcoes opcoes = LerOpcoes(argc, argv);
  if (opcoes.Instalar || opcoes.Desinstalar) return Registrar(opcoes);
  if (opcoes.Executar) {
    if (opcoes.Tarefa.empty()) {
      std::fprintf(stderr, "Uso: Servico_Copias /EXECUTAR <seção ou nome da tarefa>\n");
      return 1;
    }
    const std::string pasta = CaminhoArquivoConfiguracao("");
    return Comando(pasta, [&] {
      return ExecutarPelaLinhaComando(pasta, opcoes.Tarefa, TRelogioSistema::Instancia());
    });
  }
  if (opcoes.Cancelar) {
    if (opcoes.Tarefa.empty()) {
      std::fprintf(stderr, "Uso: Servico_Copias /CANCELAR <seção ou nome da tarefa>\n");
      return 1;
    }
    const std::string pasta = CaminhoArquivoConfiguracao("");
    return Comando(pasta, [&] {
      return CancelarPelaLinhaComando(pasta, opcoes.Tarefa, TRelogioSistema::Instancia());
    });
  }
  if (opcoes.Estado) {
    const std::string pasta = CaminhoArquivoConfiguracao("");
    return Comando(pasta, [&] { return MostrarEstado(pasta, TRelogioSistema::Instancia()); });
  }
  return Servir();
}
