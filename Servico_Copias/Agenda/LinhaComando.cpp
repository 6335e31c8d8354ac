#include "Agenda/LinhaComando.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "Agenda/OpcoesPrograma.h"
#include "Agenda/untMain.h"
#include "Comum/Agendamento.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Comum/TextoTamanho.h"
#include "Estado/Metricas.h"
#include "Plataforma/AvisoArquivo.h"
#include "Plataforma/LogSistema.h"
#include "Plataforma/PosseDaPasta.h"
#include "Plataforma/Terminal.h"

namespace velmarith {
namespace {

// The service renews the state file every second.
constexpr std::chrono::seconds LIMITE_SERVICO_ATIVO{4};
constexpr std::chrono::milliseconds INTERVALO{500};

// The live line of a run on a terminal: bytes and files done of their
// totals and the time left at the pace so far; a dump, whose size is known
// only at its end, shows its bytes so far and the time it has taken. Redrawn
// over itself; nothing when standard error is no terminal (piped: only the
// final line, on standard output).
class TLinhaAndamento {
 public:
  void Mostrar(const TEstadoTarefa& ATarefa) {
    if (!plataforma::ErroEhTerminal()) return;
    const auto agora = std::chrono::steady_clock::now();
    if (!FInicio) FInicio = agora;
    const auto decorrido =
        std::chrono::duration_cast<std::chrono::seconds>(agora - *FInicio).count();
    std::string linha = TextoMegabytes(ATarefa.BytesFeitos);
    if (ATarefa.BytesTotal > 0) {
      const uint64_t feito = std::min(ATarefa.BytesFeitos, ATarefa.BytesTotal);
      linha = std::to_string(feito * 100 / ATarefa.BytesTotal) + "%  " + TextoMegabytes(feito) +
              " de " + TextoMegabytes(ATarefa.BytesTotal);
    }
    if (ATarefa.ArquivosTotal > 0)
      linha += ", " + std::to_string(std::min(ATarefa.ArquivosFeitos, ATarefa.ArquivosTotal)) +
               " de " + std::to_string(ATarefa.ArquivosTotal) + " arquivos";
    if (ATarefa.BytesTotal > 0 && ATarefa.BytesFeitos > 0 && decorrido > 0) {
      const double resta = static_cast<double>(ATarefa.BytesTotal) /
                               static_cast<double>(ATarefa.BytesFeitos) *
                               static_cast<double>(decorrido) -
                           static_cast<double>(decorrido);
      linha += ", faltam " + TextoDuracao(resta > 0 ? static_cast<int64_t>(resta) : 0);
    } else {
      linha += ", " + TextoDuracao(decorrido) + " decorridos";
    }
    if (!ATarefa.Etapa.empty()) linha += " (" + ATarefa.Etapa + ")";
    // Blanks over what a longer line before left.
    const size_t largura = linha.size();
    if (largura < FLargura) linha.append(FLargura - largura, ' ');
    FLargura = largura;
    std::fprintf(stderr, "\r%s", linha.c_str());
    std::fflush(stderr);
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> FInicio;
  size_t FLargura = 0;
};

// A file task taken by the service that waits for the file job before it.
void MostrarEspera(const TEstadoTarefa& ATarefa) {
  if (!plataforma::ErroEhTerminal()) return;
  std::fprintf(stderr, "\rNa fila: %s   ", ATarefa.Etapa.c_str());
  std::fflush(stderr);
}

int Concluir(const TEstadoTarefa& ATarefa) {
  if (plataforma::ErroEhTerminal()) std::fputc('\n', stderr);
  if (ATarefa.Resultado == RESULTADO_SUCESSO) {
    std::printf("%s: Sucesso em %s, %s\n", ATarefa.Nome.c_str(),
                TextoDuracao(ATarefa.Duracao).c_str(), TextoMegabytes(ATarefa.Tamanho).c_str());
    return SAIDA_SUCESSO;
  }
  if (ATarefa.Resultado == RESULTADO_AVISOS) {
    std::printf("%s: Com avisos em %s, %s: %s\n", ATarefa.Nome.c_str(),
                TextoDuracao(ATarefa.Duracao).c_str(), TextoMegabytes(ATarefa.Tamanho).c_str(),
                ATarefa.Avisos.c_str());
    return SAIDA_TAREFA_COM_PROBLEMA;
  }
  if (ATarefa.Resultado == RESULTADO_CANCELADA) {
    std::printf("%s: Cancelada após %s\n", ATarefa.Nome.c_str(),
                TextoDuracao(ATarefa.Duracao).c_str());
    return 1;
  }
  std::printf("%s: Falha: %s\n", ATarefa.Nome.c_str(), ATarefa.Erro.c_str());
  return SAIDA_FALHA;
}

// Asks the running service and follows the state file until a run that
// started at or after the request has ended.
int SolicitarAoServico(const std::string& APasta, const std::string& ASecao,
                       const TRelogio& ARelogio) {
  const std::string arquivo = APasta + ARQUIVO_ESTADO;
  const std::string pedido = FormatarIso(ARelogio.Agora());
  const TEstadoServico antes = LerEstado(arquivo);
  const TEstadoTarefa* corrente = antes.Tarefa(ASecao);
  if (corrente != nullptr && corrente->EmExecucao) {
    std::fprintf(stderr, "A tarefa já está em execução no serviço; acompanhando até o fim.\n");
  } else {
    SolicitarExecucao(APasta, ASecao, pedido);
  }
  const std::string inicioAnterior = corrente != nullptr ? corrente->Inicio : std::string();
  const uint64_t execucoesAntes = corrente != nullptr ? corrente->Execucoes : 0;
  const auto desistir = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The state file is read again each time the service writes it (at a
  // run's end at once), at least every INTERVALO.
  plataforma::TAvisoArquivo aviso(arquivo);
  TLinhaAndamento linha;
  for (;;) {
    aviso.Aguardar(INTERVALO);
    const TEstadoServico estado = LerEstado(arquivo);
    const TEstadoTarefa* t = estado.Tarefa(ASecao);
    // A run started since the request: the count of runs moved (a service
    // of an earlier version keeps none, and then the start time tells).
    const bool novaExecucao = t != nullptr && !t->Inicio.empty() &&
                              (t->Execucoes != execucoesAntes || t->Inicio != inicioAnterior ||
                               (corrente && corrente->EmExecucao));
    if (novaExecucao && !t->EmExecucao && !t->Fim.empty()) return Concluir(*t);
    if (novaExecucao && t->EmExecucao) linha.Mostrar(*t);
    const bool aguardando = t != nullptr && t->Aguardando;
    if (aguardando) MostrarEspera(*t);
    // Taken but not started (it began running meanwhile elsewhere).
    if (!novaExecucao && !aguardando && std::chrono::steady_clock::now() > desistir &&
        !ExecucaoSolicitada(APasta, ASecao)) {
      std::fprintf(stderr, "O serviço não iniciou a tarefa; veja o log do sistema.\n");
      return 1;
    }
    if (!ServicoAtivo(arquivo, LIMITE_SERVICO_ATIVO)) {
      std::fprintf(stderr, "\nO serviço parou antes do fim da execução.\n");
      return 1;
    }
  }
}

int ExecutarNestePrograma(const std::string& APasta, const std::string& ASecao,
                          const TRelogio& ARelogio) {
  // The metrics too: a run without the service is a run the collector sees.
  auto estado =
      std::make_shared<TRegistroEstado>(APasta, ARelogio, false, PastaMetricasInstalacao());
  auto controle = std::make_shared<TControleTarefas>();
  TVelmarith_Backup modulo(APasta, ARelogio, std::make_unique<TDespachoReal>(controle, ARelogio),
                           controle, estado);
  // The state file moves while the run does, as the service's would: the
  // manager shows the progress of this run too.
  estado->IniciarGravacao();
  // Progress and cancel requests every INTERVALO until the run has ended
  // (not merely until a look finds it not running: it may not have started).
  std::mutex mutex;
  std::condition_variable acordar;
  bool fim = false;
  std::thread andamento([&] {
    TLinhaAndamento linha;
    std::unique_lock trava(mutex);
    while (!acordar.wait_for(trava, INTERVALO, [&] { return fim; })) {
      // No service serves this folder while this program holds it: a cancel
      // asked for any task is for this run, or for nothing that runs.
      for (const std::string& pedido : ConsumirCancelamentos(APasta))
        if (pedido == ASecao) estado->Cancelar(ASecao);
      // The snapshot must outlive the pointer into it.
      const auto instantaneo = estado->Instantaneo();
      if (const auto* t = instantaneo.Tarefa(ASecao); t && t->EmExecucao) linha.Mostrar(*t);
    }
  });
  try {
    modulo.ExecutarAgora(ASecao);
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "%s\n", erro.what());
  }
  // A database task runs on a thread of its own: its end is waited for,
  // and the command returns as soon as it is recorded.
  while (!estado->AguardarFim(ASecao, std::chrono::seconds(1))) {
  }
  {
    std::lock_guard trava(mutex);
    fim = true;
  }
  acordar.notify_all();
  andamento.join();
  const TEstadoServico final = estado->Instantaneo();
  const TEstadoTarefa* t = final.Tarefa(ASecao);
  if (t == nullptr || t->Resultado.empty()) return SAIDA_FALHA;
  return Concluir(*t);
}

// The task's section, by its name or section; empty, after saying so on
// standard error, when the folder has no such task.
std::string SecaoDaTarefa(const std::string& APasta, const std::string& ATarefa,
                          const TRelogio& ARelogio) {
  std::string secao =
      TVelmarith_Backup(APasta, ARelogio, nullptr, nullptr).LocalizarTarefa(ATarefa);
  if (secao.empty()) std::fprintf(stderr, "Tarefa não encontrada: %s\n", ATarefa.c_str());
  return secao;
}

}  // namespace

int ExecutarPelaLinhaComando(const std::string& APasta, const std::string& ATarefa,
                             const TRelogio& ARelogio) {
  const std::string secao = SecaoDaTarefa(APasta, ATarefa, ARelogio);
  if (secao.empty()) return SAIDA_FALHA;
  if (ServicoAtivo(APasta + ARQUIVO_ESTADO, LIMITE_SERVICO_ATIVO))
    return SolicitarAoServico(APasta, secao, ARelogio);
  // Held for the run: a service started meanwhile on this folder refuses to
  // start rather than run the same task beside this one.
  plataforma::TPosseDaPasta posse(APasta);
  if (!posse.Adquirida()) return SolicitarAoServico(APasta, secao, ARelogio);
  return ExecutarNestePrograma(APasta, secao, ARelogio);
}

int CancelarPelaLinhaComando(const std::string& APasta, const std::string& ATarefa,
                             const TRelogio& ARelogio) {
  const std::string secao = SecaoDaTarefa(APasta, ATarefa, ARelogio);
  if (secao.empty()) return SAIDA_FALHA;
  const std::string arquivo = APasta + ARQUIVO_ESTADO;
  const TEstadoServico antes = LerEstado(arquivo);
  const TEstadoTarefa* corrente = antes.Tarefa(secao);
  // The state's writer holds the folder (the service, or an /EXECUTAR run):
  // a state left by a process that died runs nothing.
  const bool ativa = corrente != nullptr && (corrente->EmExecucao || corrente->Aguardando) &&
                     plataforma::ServicoDetemPasta(APasta);
  if (!ativa) {
    std::fprintf(stderr, "A tarefa %s não está em execução nem na fila: nada a cancelar.\n",
                 ATarefa.c_str());
    return SAIDA_NADA_A_CANCELAR;
  }
  // Watched before the request: the service's answer cannot come unseen.
  plataforma::TAvisoArquivo aviso(arquivo);
  SolicitarCancelamento(APasta, secao, FormatarIso(ARelogio.Agora()));
  const uint64_t execucoes = corrente->Execucoes;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < limite) {
    aviso.Aguardar(INTERVALO);
    const TEstadoServico estado = LerEstado(arquivo);
    const TEstadoTarefa* t = estado.Tarefa(secao);
    if (t == nullptr || t->EmExecucao || t->Aguardando) continue;
    if (t->Execucoes == execucoes && !corrente->EmExecucao) {
      std::printf("%s: retirada da fila sem ter iniciado\n", t->Nome.c_str());
      return 0;
    }
    if (t->Resultado == RESULTADO_CANCELADA) {
      Concluir(*t);
      return 0;
    }
    std::printf("%s: terminou antes do cancelamento\n", t->Nome.c_str());
    Concluir(*t);
    return 1;
  }
  std::fprintf(stderr, "A tarefa %s não terminou em dois minutos; veja o log do sistema.\n",
               ATarefa.c_str());
  return 1;
}

}  // namespace velmarith
