/*
 * Keeps every task's state under one mutex and writes it out. Iniciar, Aguardar, Desistir,
 * Terminar and Observar change the in-memory TEstadoServico and set FAlterado. Each running task
 * has a shared TAndamento whose counters and step are copied into every snapshot. A snapshot is
 * taken under FMutex and written after releasing it, under FMutexGravacao, so jobs never wait on
 * the disk. Before IniciarGravacao, each change is written at once; after it, the writer thread
 * writes once a second while something changed or a task runs, and otherwise only renews the file.
 */
#include "Estado/RegistroEstado.h"

#include <cctype>
#include <utility>

#include "Agenda/untMain.h"
#include "Comum/Agendamento.h"
#include "Comum/IniFile.h"
#include "Comum/untUtil.h"
#include "Estado/AvisosTerminal.h"
#include "Estado/Metricas.h"
#include "Eventos/System.Logger.h"
#include "Plataforma/Processos.h"

namespace velmarith {
namespace {

// Seconds from the ISO text AInicio to AFim. Start 10:00:50 and end 10:02:05 give 2 min × 60 + 5 −
// 50 = 75. An unreadable start, or an end before the start, gives 0.
int64_t SegundosEntre(const std::string& AInicio, const TDataHora& AFim) {
  const auto inicio = LerIso(AInicio);
  if (!inicio) return 0;
  const int64_t segundos =
      (MinutosCorridos(AFim) - MinutosCorridos(*inicio)) * 60 + AFim.Segundo - inicio->Segundo;
  return segundos < 0 ? 0 : segundos;
}

}  // namespace

TUltimoBackup UltimoBackup(const std::string& AArquivoHistorico, const std::string& ASecao) {
  // Only the task's newest entry is read out of the history, which may be large.
  TUltimoBackup ultimo;
  std::string destino;
  bool achada = false;
  // Keys are lowercased before comparison, so "Destino" and "DESTINO" both match.
  for (const auto& [chave, valor] : TvmUtil::UltimaEntradaHistorico(AArquivoHistorico, ASecao)) {
    achada = true;
    std::string nome = chave;
    for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (nome == "destino") destino = valor;
    if (nome == "verificacao") ultimo.Verificacao = valor;
  }
  // No history entry for the section gives an empty result (size 0, no verification).
  if (!achada) return {};
  uint64_t arquivos = 0;
  // The size is measured on the recorded destination now. The file count is discarded, and a
  // destination that is gone measures 0.
  MedirCaminho(destino, arquivos, ultimo.Tamanho);
  return ultimo;
}

TRegistroEstado::TRegistroEstado(std::string APasta, const TRelogio& ARelogio, bool AServico,
                                 std::string APastaMetricas)
    : FPasta(std::move(APasta)),
      FArquivo(FPasta + ARQUIVO_ESTADO),
      FPastaMetricas(std::move(APastaMetricas)),
      FRelogio(ARelogio),
      FServico(AServico) {
  FEstado = LerEstado(FArquivo);
  // A run the file still shows as running was cut short with its process.
  for (auto& t : FEstado.Tarefas) {
    // A run that waited for its turn never started: the task missed it.
    t.Aguardando = false;
    t.Etapa.clear();
    // Only runs still marked running become failures. Their progress is zeroed and each is queued
    // once for TomarInterrompidas.
    if (!t.EmExecucao) continue;
    t.EmExecucao = false;
    t.Resultado = RESULTADO_FALHA;
    t.Erro = MENSAGEM_INTERROMPIDA;
    t.Avisos.clear();
    t.ArquivosFeitos = t.ArquivosTotal = t.BytesFeitos = t.BytesTotal = 0;
    FInterrompidas.push_back(t);
  }
  // Only the service records its start time and process. Otherwise Processo is set to 0.
  if (FServico) {
    FEstado.Inicio = FormatarIso(FRelogio.Agora());
    FEstado.Processo = plataforma::ProcessoAtual();
  } else {
    FEstado.Processo = 0;
  }
}

TRegistroEstado::~TRegistroEstado() {
  // The thread exists only after IniciarGravacao.
  if (FGravador.joinable()) {
    {
      std::lock_guard trava(FMutex);
      // FParar is set under the lock the loop tests it with, so the loop cannot miss the stop
      // between its test and its wait.
      FParar = true;
    }
    FAcordar.notify_all();
    FGravador.join();
    // Readers see at once that no service runs any more.
    std::lock_guard trava(FMutex);
    FEstado.Processo = 0;
    FAlterado = true;
  }
  // A command-line registry never writes on destruction. The service writes only when something is
  // still unwritten.
  if (FServico && FAlterado) Gravar();
}

void TRegistroEstado::IniciarGravacao() {
  // The first write happens before the thread starts, so the file is current at once.
  Gravar();
  FGravador = std::thread([this] { LacoGravacao(); });
}

void TRegistroEstado::LacoGravacao() {
  std::unique_lock trava(FMutex);
  while (!FParar) {
    // The wait ends on a notification or after one second. An early wake only makes an extra pass.
    FAcordar.wait_for(trava, std::chrono::seconds(1));
    if (FParar) break;
    // Progress counters change without setting FAlterado, so any running task forces a write on
    // every pass.
    const bool gravar = FAlterado || !FAndamentos.empty();
    if (!gravar) {
      trava.unlock();
      RenovarEstado(FArquivo);
      trava.lock();
      continue;
    }
    // The snapshot is copied under the lock and written after unlocking. FAlterado is cleared
    // before the write, and GravarInstantaneo sets it again if the write fails.
    const TEstadoServico estado = InstantaneoTravado();
    FAlterado = false;
    trava.unlock();
    GravarInstantaneo(estado);
    trava.lock();
  }
}

// Finds the section's entry, or appends a new one stamped with the time it was first seen. The
// caller holds FMutex. The reference points into FEstado.Tarefas, so a later append may invalidate
// it.
TEstadoTarefa& TRegistroEstado::Entrada(const std::string& ASecao) {
  for (auto& t : FEstado.Tarefas)
    if (t.Secao == ASecao) return t;
  TEstadoTarefa nova;
  nova.Secao = ASecao;
  nova.VistaDesde = FormatarIso(FRelogio.Agora());
  FEstado.Tarefas.push_back(std::move(nova));
  return FEstado.Tarefas.back();
}

void TRegistroEstado::AtualizarProxima(TEstadoTarefa& ATarefa, const TDataHora& AAgora) {
  const auto agenda = FAgendas.find(ATarefa.Secao);
  // A task with no schedule from Observar keeps its Proxima as it is.
  if (agenda == FAgendas.end()) return;
  // A task that started in this minute is next due after it.
  int64_t aPartir = MinutosCorridos(AAgora);
  const auto inicio = LerIso(ATarefa.Inicio);
  // Started 10:00 and now 10:00: the search starts at 10:01, so this minute's run is not shown
  // again as next.
  if (inicio && MinutosCorridos(*inicio) >= aPartir) aPartir = MinutosCorridos(*inicio) + 1;
  const auto proxima =
      ProximaExecucao(agenda->second.first, agenda->second.second, DeMinutosCorridos(aPartir));
  const std::string texto = proxima ? FormatarIso(*proxima) : std::string();
  // Only a changed value marks the state for writing.
  if (texto != ATarefa.Proxima) {
    ATarefa.Proxima = texto;
    FAlterado = true;
  }
}

void TRegistroEstado::Observar(const std::vector<TTarefaVista>& ATarefas) {
  const TDataHora agora = FRelogio.Agora();
  std::lock_guard trava(FMutex);
  std::vector<TEstadoTarefa> tarefas;
  tarefas.reserve(ATarefas.size());
  for (const auto& vista : ATarefas) {
    // Each pass replaces the schedules, so a changed dia_semana or horario takes effect at once.
    FAgendas[vista.Secao] = {vista.DiaSemana, vista.Horario};
    TEstadoTarefa& t = Entrada(vista.Secao);
    if (t.Nome != vista.Nome || t.Tipo != vista.Tipo) {
      t.Nome = vista.Nome;
      t.Tipo = vista.Tipo;
      FAlterado = true;
    }
    AtualizarProxima(t, agora);
    // A copy is kept, because FEstado.Tarefas is replaced once the loop ends.
    tarefas.push_back(t);
  }
  // A running task removed from the store stays until its run ends.
  for (const auto& t : FEstado.Tarefas) {
    // Keeps, after the store's tasks, any running task the store no longer has. Its TAndamento
    // still needs an entry.
    if (FAndamentos.contains(t.Secao) &&
        std::none_of(tarefas.begin(), tarefas.end(),
                     [&](const auto& x) { return x.Secao == t.Secao; }))
      tarefas.push_back(t);
  }
  // A different count marks a change, whether tasks were added or dropped.
  if (tarefas.size() != FEstado.Tarefas.size()) FAlterado = true;
  FEstado.Tarefas = std::move(tarefas);
  // Schedules of tasks that are no longer listed are dropped.
  std::erase_if(FAgendas, [&](const auto& a) { return FEstado.Tarefa(a.first) == nullptr; });
}

std::shared_ptr<TAndamento> TRegistroEstado::Iniciar(const std::string& ASecao,
                                                     const std::string& ANome,
                                                     const std::string& ATipo,
                                                     const TMotivoExecucao& AMotivo) {
  const TDataHora agora = FRelogio.Agora();
  std::shared_ptr<TAndamento> andamento;
  TEstadoTarefa inicio;
  {
    std::lock_guard trava(FMutex);
    // One run per section at a time. A second call changes nothing and returns null.
    if (FAndamentos.contains(ASecao)) return nullptr;
    andamento = std::make_shared<TAndamento>();
    FAndamentos[ASecao] = andamento;
    TEstadoTarefa& t = Entrada(ASecao);
    t.Nome = ANome;
    t.Tipo = ATipo;
    t.Inicio = FormatarIso(agora);
    ++t.Execucoes;
    t.Fim.clear();
    t.EmExecucao = true;
    t.Aguardando = false;
    t.Etapa.clear();
    t.Previsto = AMotivo.Previsto ? FormatarIso(*AMotivo.Previsto) : std::string();
    // Seconds after the due minute. Due 10:00:00 and started 10:02:05 give 125; a run asked for
    // now gives 0.
    t.Atraso = AMotivo.Previsto ? SegundosEntre(t.Previsto, agora) : 0;
    t.Recuperada = AMotivo.Previsto && AMotivo.Recuperada;
    t.TipoExecucao.clear();  // the previous run's; this one's is known at its end
    AtualizarProxima(t, agora);
    FAlterado = true;
    // A copy is taken under the lock, so the announcement can be made outside it.
    if (FServico) inicio = t;
  }
  // Before the writer thread exists, the change is written here. Once it exists, notifying wakes
  // it to write.
  if (!FGravador.joinable()) Gravar();
  FAcordar.notify_all();
  if (FServico) AnunciarInicioExecucao(inicio);
  return andamento;
}

void TRegistroEstado::Aguardar(const std::string& ASecao, const std::string& ANome,
                               const std::string& ATipo, const std::string& AEtapa) {
  {
    std::lock_guard trava(FMutex);
    TEstadoTarefa& t = Entrada(ASecao);
    t.Nome = ANome;
    t.Tipo = ATipo;
    t.Aguardando = true;
    t.Etapa = AEtapa;
    FAlterado = true;
  }
  if (!FGravador.joinable()) Gravar();
  FAcordar.notify_all();
}

void TRegistroEstado::Desistir(const std::string& ASecao) {
  {
    std::lock_guard trava(FMutex);
    TEstadoTarefa& t = Entrada(ASecao);
    // Only a waiting task is changed. Otherwise nothing is marked.
    if (!t.Aguardando) return;
    t.Aguardando = false;
    t.Etapa.clear();
    FAlterado = true;
  }
  if (!FGravador.joinable()) Gravar();
  FAcordar.notify_all();
}

void TRegistroEstado::Terminar(const std::string& ASecao, const std::string& AErro) {
  // Measured before the lock: a large tree takes a while.
  const TUltimoBackup ultimo =
      AErro.empty() ? UltimoBackup(FPasta + ARQUIVO_HISTORICO, ASecao) : TUltimoBackup{};
  const TDataHora agora = FRelogio.Agora();
  TEstadoTarefa final;
  {
    std::lock_guard trava(FMutex);
    auto andamento = FAndamentos.find(ASecao);
    TEstadoTarefa& t = Entrada(ASecao);
    t.Avisos.clear();
    // A run counts as cancelled only if it was asked to stop and also ended with an error. A
    // cancelled run that still finished cleanly is a success.
    const bool cancelada = !AErro.empty() && andamento != FAndamentos.end() &&
                           andamento->second->Cancelamento.Cancelado();
    if (andamento != FAndamentos.end()) {
      // Warnings from the job count only when no error was reported.
      if (AErro.empty()) t.Avisos = andamento->second->Avisos;
      t.ArquivosFeitos = andamento->second->ArquivosFeitos;
      t.ArquivosTotal = andamento->second->ArquivosTotal;
      t.BytesFeitos = andamento->second->BytesFeitos;
      t.BytesTotal = andamento->second->BytesTotal;
      t.TipoExecucao = andamento->second->TipoExecucao;
      // The off-site fields are replaced only when the upload was tried. Otherwise the earlier
      // copy's fields remain, with their older RemotoFim.
      if (andamento->second->RemotoTentado) {
        t.RemotoDestino = andamento->second->RemotoDestino;
        t.RemotoErro = andamento->second->RemotoErro;
        t.RemotoResultado = t.RemotoErro.empty() ? RESULTADO_SUCESSO : RESULTADO_FALHA;
        t.RemotoFim = FormatarIso(agora);
      }
      // Erased under the lock, so EmExecucao and AguardarFim see the run as ended once the lock is
      // released.
      FAndamentos.erase(andamento);
    }
    t.EmExecucao = false;
    t.Etapa.clear();
    t.Fim = FormatarIso(agora);
    t.Duracao = SegundosEntre(t.Inicio, agora);
    // Precedence: cancelled, then failed, then with warnings, then success.
    t.Resultado = cancelada           ? RESULTADO_CANCELADA
                  : !AErro.empty()    ? RESULTADO_FALHA
                  : !t.Avisos.empty() ? RESULTADO_AVISOS
                                      : RESULTADO_SUCESSO;
    t.Erro = cancelada ? std::string(MENSAGEM_TAREFA_CANCELADA) : AErro;
    // Only a backup made updates size, verification and last success, so a failure keeps the last
    // good backup's values.
    if (AErro.empty()) {
      t.Tamanho = ultimo.Tamanho;
      t.Verificacao = ultimo.Verificacao;
      t.UltimoSucesso = t.Fim;
    }
    FAlterado = true;
    final = t;
  }
  // Written at once, even while the writer thread runs. Then waiters are woken, and the
  // announcement and AoTerminar run on this thread outside the lock.
  Gravar();
  FTerminou.notify_all();
  if (FServico) AnunciarFimExecucao(final);
  if (AoTerminar) AoTerminar(final);
}

bool TRegistroEstado::Cancelar(const std::string& ASecao) {
  std::shared_ptr<TAndamento> andamento;
  {
    std::lock_guard trava(FMutex);
    const auto encontrado = FAndamentos.find(ASecao);
    if (encontrado == FAndamentos.end()) return false;
    // The shared_ptr copy keeps the TAndamento alive after the lock is released, even if Terminar
    // erases it meanwhile.
    andamento = encontrado->second;
  }
  andamento->Cancelamento.Cancelar();
  return true;
}

std::vector<TEstadoTarefa> TRegistroEstado::TomarInterrompidas() {
  std::lock_guard trava(FMutex);
  // Handed over once: the list is left empty.
  return std::exchange(FInterrompidas, {});
}

bool TRegistroEstado::EmExecucao(const std::string& ASecao) const {
  std::lock_guard trava(FMutex);
  return FAndamentos.contains(ASecao);
}

bool TRegistroEstado::AguardarFim(const std::string& ASecao,
                                  std::chrono::milliseconds ALimite) const {
  std::unique_lock trava(FMutex);
  // The predicate handles early wakes. At the time limit the result is the predicate's current
  // value.
  return FTerminou.wait_for(trava, ALimite, [&] { return !FAndamentos.contains(ASecao); });
}

std::string TRegistroEstado::ResumoEnviado() const {
  std::lock_guard trava(FMutex);
  return FEstado.ResumoEnviado;
}

void TRegistroEstado::MarcarResumoEnviado(const std::string& AData) {
  {
    std::lock_guard trava(FMutex);
    FEstado.ResumoEnviado = AData;
    FAlterado = true;
  }
  Gravar();
}

// The caller holds FMutex. Running tasks get their live counters and step from their TAndamento.
TEstadoServico TRegistroEstado::InstantaneoTravado() const {
  TEstadoServico estado = FEstado;
  for (auto& t : estado.Tarefas) {
    const auto andamento = FAndamentos.find(t.Secao);
    if (andamento == FAndamentos.end()) continue;
    t.ArquivosFeitos = andamento->second->ArquivosFeitos;
    t.ArquivosTotal = andamento->second->ArquivosTotal;
    t.BytesFeitos = andamento->second->BytesFeitos;
    t.BytesTotal = andamento->second->BytesTotal;
    t.Etapa = andamento->second->Etapa();
  }
  return estado;
}

TEstadoServico TRegistroEstado::Instantaneo() const {
  std::lock_guard trava(FMutex);
  return InstantaneoTravado();
}

void TRegistroEstado::Gravar() {
  TEstadoServico estado;
  {
    std::lock_guard trava(FMutex);
    estado = InstantaneoTravado();
    FAlterado = false;
  }
  GravarInstantaneo(estado);
}

// FMutexGravacao lets only one write run at a time, whether from the thread or from a caller.
// Every caller here releases FMutex before writing, and FMutex is taken inside only at the end.
void TRegistroEstado::GravarInstantaneo(const TEstadoServico& AEstado) {
  std::lock_guard trava(FMutexGravacao);
  bool falhou = false;
  try {
    GravarEstado(FArquivo, AEstado);
  } catch (const std::exception&) {
    falhou = true;
  }
  // Metrics are still written when the state file failed.
  if (!FPastaMetricas.empty()) {
    try {
      GravarMetricas(FPastaMetricas, AEstado);
      // Cleared on success, so the same failure happening later is logged again.
      FAvisoMetricas.clear();
    } catch (const std::exception& erro) {
      falhou = true;
      // Said once, not at every write: the next ones try again silently
      // until the folder is put right or the reason changes.
      if (FAvisoMetricas != erro.what()) {
        FAvisoMetricas = erro.what();
        RegistrarEvento("As métricas não foram gravadas: " + FAvisoMetricas, "", NOME_SERVICO,
                        EVENTLOG_WARNING_TYPE, 0, 0);
      }
    }
  }
  if (falhou) {
    // A state that cannot be written must not stop a backup; the next
    // write tries again.
    std::lock_guard travaEstado(FMutex);
    // Marking the state as changed makes the writer thread try again on its next pass.
    FAlterado = true;
  }
}

}  // namespace velmarith
