// Entry point of the service program. Without an argument it serves in the
// foreground until SIGTERM or SIGINT; "INSTALL" and "UNINSTALL" (after "/" or
// "-", any case) register and remove the service; "SILENT" with either
// suppresses the reports. "/EXECUTAR <task>" runs one task now and "/ESTADO"
// prints every task's state (LinhaComando.h, ConsultaEstado.h). The whole
// line, its usage text and exit statuses: OpcoesPrograma.h.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Agenda/ConsultaEstado.h"
#include "Agenda/LinhaComando.h"
#include "Agenda/OpcoesPrograma.h"
#include "Agenda/RegistroServico.h"
#include "Agenda/untMain.h"
#include "Comum/ConfiguracaoInstalacao.h"
#include "Comum/IniFile.h"
#include "Estado/AvisosTerminal.h"
#include "Estado/Metricas.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"
#include "Plataforma/HospedeiroServico.h"
#include "Plataforma/Memoria.h"
#include "Plataforma/PosseDaPasta.h"

namespace {

using namespace velmarith;

plataforma::TRegistroServico Registro() {
  return RegistroServico(plataforma::DiretorioExecutavel() + "Servico_Copias");
}

// A service the package installed is the package's: registering it again
// or removing it by hand would change the package's files (the init script
// is one of its configuration files). Said even with /SILENT: nothing was
// done.
bool RecusarServicoDoPacote(bool AInstalar, const plataforma::TRegistroServico& ARegistro) {
  const std::string arquivo = plataforma::ArquivoDoServicoEmPacote(ARegistro);
  if (arquivo.empty()) return false;
  std::fprintf(stderr,
               "Servico_Copias: %s recusado: o serviço %s pertence a um pacote instalado (%s "
               "é dele). Nada foi alterado.\n"
               "  Para instalar, atualizar ou remover o serviço use o apt (apt install "
               "velmarith-backup, apt remove velmarith-backup);\n"
               "  para ativá-lo, desativá-lo, iniciá-lo ou pará-lo use o systemctl (systemctl "
               "enable|disable|start|stop %s).\n",
               AInstalar ? "/INSTALL" : "/UNINSTALL", ARegistro.Nome.c_str(), arquivo.c_str(),
               ARegistro.Nome.c_str());
  return true;
}

int Registrar(const TOpcoesPrograma& AOpcoes) {
  const bool instalar = AOpcoes.Instalar;
  const plataforma::TRegistroServico registro = Registro();
  if (RecusarServicoDoPacote(instalar, registro)) return SAIDA_FALHA;
  try {
    if (instalar)
      plataforma::InstalarServico(registro);
    else
      plataforma::DesinstalarServico(registro);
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

// A start that fails is said on standard error and to whoever waits for
// the service to serve (the init script, systemd), so it is not taken for
// a start.
int FalhaAoIniciar(const std::string& AMensagem) {
  std::fprintf(stderr, "Servico_Copias: %s\n", AMensagem.c_str());
  plataforma::AvisarServicoFalhou(AMensagem);
  return 1;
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
    return FalhaAoIniciar("não foi possível reservar a pasta " + pasta + ": " + erro.what());
  }
  if (!posse->Adquirida())
    return FalhaAoIniciar("outro serviço já está em execução para os arquivos de " + pasta +
                          " (tarefas.ini, config.ini, history.ini). Este não será iniciado.");
  RemoverTemporariosIni(pasta);
  plataforma::ManterMemoriaEntrePassos();
  const TRelogio& relogio = TRelogioSistema::Instancia();
  auto controle = std::make_shared<TControleTarefas>();
  auto estado = std::make_shared<TRegistroEstado>(pasta, relogio, true, PastaMetricasInstalacao());
  TVelmarith_Backup modulo(pasta, relogio, std::make_unique<TDespachoReal>(controle, relogio),
                           controle, estado);
  estado->IniciarGravacao();
  AnunciarInicioServico(VELMARITH_VERSAO, pasta);
  bool ok = true;
  modulo.ServiceStart(ok);
  plataforma::AvisarServicoPronto();
  plataforma::ServirAteParada([&] { modulo.TimerTimer(); });
  modulo.ServiceStop(ok);
  const int bancos = modulo.Controle()->EmExecucao();
  AnunciarParadaServico(bancos);
  const bool terminaram = modulo.AguardarTarefasBanco(ESPERA_TAREFAS, GRACA_TAREFAS);
  if (bancos > 0) AnunciarParadaServico(0);
  if (!terminaram) {
    // A job that would not stop still uses the process's shared state; end
    // without running the destructors under its feet.
    std::_Exit(1);
  }
  return 0;
}

// Runs the service or a command-line request; what it raises is said plainly. An account
// that may not read the data folder is told what it takes, since the folder
// is closed on purpose: its group may run any command as root.
int Comando(const std::string& APasta, const std::function<int()>& AComando) {
  try {
    return AComando();
  } catch (const EOSError& erro) {
    if (erro.Codigo() != EACCES && erro.Codigo() != EPERM) return FalhaAoIniciar(erro.what());
    return FalhaAoIniciar("esta conta não pode ler a pasta de dados " + APasta + " (" +
                          TextoErroSistema(erro.Codigo()) +
                          "). Ela guarda as senhas das tarefas e dá poderes de root a quem pode "
                          "gravá-la: use o root ou uma conta do grupo dono da pasta "
                          "(velmarith-backup, na instalação pelo pacote).");
  } catch (const std::exception& erro) {
    return FalhaAoIniciar(erro.what());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before any password is read: the service and a run from the command
  // line alike.
  plataforma::ProtegerMemoria();
  std::setlocale(LC_ALL, "");
  // Nothing starts before the whole line is understood.
  const TOpcoesPrograma opcoes = LerOpcoesPrograma(std::vector<std::string>(argv + 1, argv + argc));
  if (!opcoes.Erro.empty()) {
    std::fprintf(stderr, "Servico_Copias: %s\n\n%s", opcoes.Erro.c_str(), USO_SERVICO);
    return SAIDA_USO;
  }
  if (opcoes.Ajuda) {
    std::fputs(USO_SERVICO, stdout);
    std::printf("\nPasta dos arquivos INI deste programa: %s\n",
                CaminhoArquivoConfiguracao("").c_str());
    return SAIDA_SUCESSO;
  }
  if (opcoes.Instalar || opcoes.Desinstalar) return Registrar(opcoes);
  if (opcoes.Executar) {
    const std::string pasta = CaminhoArquivoConfiguracao("");
    return Comando(pasta, [&] {
      return ExecutarPelaLinhaComando(pasta, opcoes.Tarefa, TRelogioSistema::Instancia());
    });
  }
  if (opcoes.Cancelar) {
    const std::string pasta = CaminhoArquivoConfiguracao("");
    return Comando(pasta, [&] {
      return CancelarPelaLinhaComando(pasta, opcoes.Tarefa, TRelogioSistema::Instancia());
    });
  }
  if (opcoes.Estado) {
    const std::string pasta = CaminhoArquivoConfiguracao("");
    return Comando(pasta,
                   [&] { return MostrarEstado(pasta, TRelogioSistema::Instancia(), opcoes.Json); });
  }
  return Comando(CaminhoArquivoConfiguracao(""), Servir);
}
