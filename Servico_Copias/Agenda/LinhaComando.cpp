#include "Agenda/LinhaComando.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "Agenda/untMain.h"
#include "Comum/Agendamento.h"
#include "Comum/EstadoTarefas.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Plataforma/LogSistema.h"
#include "Plataforma/PosseDaPasta.h"
#include "Plataforma/Terminal.h"

namespace velmarith {
namespace {

// The service renews the state file every second.
constexpr std::chrono::seconds LIMITE_SERVICO_ATIVO{4};
constexpr std::chrono::milliseconds INTERVALO{500};

void MostrarAndamento(const TEstadoTarefa& ATarefa) {
  if (!plataforma::ErroEhTerminal()) return;
  if (ATarefa.ArquivosTotal > 0)
    std::fprintf(stderr, "\r%llu de %llu arquivos, %s de %s   ",
                 static_cast<unsigned long long>(ATarefa.ArquivosFeitos),
                 static_cast<unsigned long long>(ATarefa.ArquivosTotal),
                 TextoTamanhoBytes(ATarefa.BytesFeitos).c_str(),
                 TextoTamanhoBytes(ATarefa.BytesTotal).c_str());
  else
    std::fprintf(stderr, "\rEm execução desde %s   ", ATarefa.Inicio.c_str());
  std::fflush(stderr);
}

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
                TextoDuracao(ATarefa.Duracao).c_str(), TextoTamanhoBytes(ATarefa.Tamanho).c_str());
    return 0;
  }
  if (ATarefa.Resultado == RESULTADO_AVISOS) {
    std::printf("%s: Com avisos em %s, %s: %s\n", ATarefa.Nome.c_str(),
                TextoDuracao(ATarefa.Duracao).c_str(), TextoTamanhoBytes(ATarefa.Tamanho).c_str(),
                ATarefa.Avisos.c_str());
    return 2;
  }
  if (ATarefa.Resultado == RESULTADO_CANCELADA) {
    std::printf("%s: Cancelada após %s\n", ATarefa.Nome.c_str(),
                TextoDuracao(ATarefa.Duracao).c_str());
    return 1;
  }
  std::printf("%s: Falha: %s\n", ATarefa.Nome.c_str(), ATarefa.Erro.c_str());
  return 1;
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
  for (;;) {
    std::this_thread::sleep_for(INTERVALO);
    const TEstadoServico estado = LerEstado(arquivo);
    const TEstadoTarefa* t = estado.Tarefa(ASecao);
    // A run started since the request: the count of runs moved (a service
    // of an earlier version keeps none, and then the start time tells).
    const bool novaExecucao = t != nullptr && !t->Inicio.empty() &&
                              (t->Execucoes != execucoesAntes || t->Inicio != inicioAnterior ||
                               (corrente && corrente->EmExecucao));
    if (novaExecucao && !t->EmExecucao && !t->Fim.empty()) return Concluir(*t);
    if (novaExecucao && t->EmExecucao) MostrarAndamento(*t);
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
  auto estado = std::make_shared<TRegistroEstado>(APasta, ARelogio, false);
  auto controle = std::make_shared<TControleTarefas>();
  TVelmarith_Backup modulo(APasta, ARelogio, std::make_unique<TDespachoReal>(controle, ARelogio),
                           controle, estado);
  bool ativo = true;
  std::thread andamento([&] {
    while (ativo) {
      std::this_thread::sleep_for(INTERVALO);
      // No service serves this folder while this program holds it: a cancel
      // asked for any task is for this run, or for nothing that runs.
      for (const std::string& pedido : ConsumirCancelamentos(APasta))
        if (pedido == ASecao) estado->Cancelar(ASecao);
      // The snapshot must outlive the pointer into it.
      const auto instantaneo = estado->Instantaneo();
      if (const auto* t = instantaneo.Tarefa(ASecao); t && t->EmExecucao) MostrarAndamento(*t);
      if (!estado->EmExecucao(ASecao)) break;
    }
  });
  try {
    modulo.ExecutarAgora(ASecao);
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "%s\n", erro.what());
  }
  // A database task runs on a thread of its own.
  while (estado->EmExecucao(ASecao)) std::this_thread::sleep_for(INTERVALO);
  ativo = false;
  andamento.join();
  const TEstadoServico final = estado->Instantaneo();
  const TEstadoTarefa* t = final.Tarefa(ASecao);
  if (t == nullptr || t->Resultado.empty()) return 1;
  return Concluir(*t);
}

}  // namespace

int ExecutarPelaLinhaComando(const std::string& APasta, const std::string& ATarefa,
                             const TRelogio& ARelogio) {
  const std::string secao =
      TVelmarith_Backup(APasta, ARelogio, nullptr, nullptr).LocalizarTarefa(ATarefa);
  if (secao.empty()) {
    std::fprintf(stderr, "Tarefa não encontrada: %s\n", ATarefa.c_str());
    return 1;
  }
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
  const std::string secao =
      TVelmarith_Backup(APasta, ARelogio, nullptr, nullptr).LocalizarTarefa(ATarefa);
  if (secao.empty()) {
    std::fprintf(stderr, "Tarefa não encontrada: %s\n", ATarefa.c_str());
    return 1;
  }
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
  SolicitarCancelamento(APasta, secao, FormatarIso(ARelogio.Agora()));
  const uint64_t execucoes = corrente->Execucoes;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(INTERVALO);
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

int MostrarEstado(const std::string& APasta, const TRelogio& ARelogio) {
  const TEstadoServico servico = LerEstado(APasta + ARQUIVO_ESTADO);
  if (ServicoAtivo(APasta + ARQUIVO_ESTADO, LIMITE_SERVICO_ATIVO))
    std::printf("Serviço em execução desde %s\n", servico.Inicio.c_str());
  else
    std::printf("Serviço parado: nenhuma tarefa será executada\n");
  for (const TLinhaEstado& l : MontarLinhasEstado(APasta, ARelogio.Agora())) {
    std::printf("\n%s %s\n", l.Nome.c_str(), l.Secao.c_str());
    std::printf("  Última execução: %s\n",
                l.UltimaExecucao.empty() ? "nunca" : l.UltimaExecucao.c_str());
    if (!l.Resultado.empty()) std::printf("  Resultado: %s\n", l.Resultado.c_str());
    if (l.Falhou) std::printf("  Erro: %s\n", l.Erro.c_str());
    if (!l.Tamanho.empty()) std::printf("  Tamanho: %s\n", l.Tamanho.c_str());
    if (!l.Duracao.empty()) std::printf("  Duração: %s\n", l.Duracao.c_str());
    if (!l.Verificacao.empty()) std::printf("  Verificação: %s\n", l.Verificacao.c_str());
    if (!l.Andamento.empty()) std::printf("  Andamento: %s\n", l.Andamento.c_str());
    if (!l.Etapa.empty()) std::printf("  Etapa: %s\n", l.Etapa.c_str());
    if (!l.Atraso.empty()) std::printf("  Iniciada com atraso: %s\n", l.Atraso.c_str());
    if (!l.Recuperada.empty())
      std::printf(
          "  Recuperada: a execução de %s, perdida com o serviço parado, foi feita ao "
          "iniciá-lo\n",
          l.Recuperada.c_str());
    std::printf("  Próxima execução: %s\n", l.Proxima.empty() ? "nenhuma" : l.Proxima.c_str());
    if (l.Perdida) std::printf("  Perdida: a última execução agendada não aconteceu\n");
  }
  return 0;
}

}  // namespace velmarith
