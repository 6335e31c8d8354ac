// The scheduler's dispatch: reads a due task's keys into the job's own
// record and hands it to the file queue or the database job, and the runs
// asked for by hand (by section or by name).
#include "Agenda/untMain.h"

#include <algorithm>
#include <cctype>

#include "Comum/Agendamento.h"
#include "Comum/IniFile.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/Tarefas/ChavesTarefa.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Comum/untUtil.h"
#include "Eventos/System.Logger.h"
#include "Plataforma/Erros.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith {
namespace {

// The class name passed to RegistrarErro for errors raised in this dispatch.
constexpr const char* NOME_CLASSE = "TVelmarith_Backup";
// Each event id marks one kind of event in the system log: hand-made requests, late starts and
// cancellations.
constexpr uint16_t ID_EVENTO_SOLICITACAO = 2;
constexpr uint16_t ID_EVENTO_ATRASO = 3;
constexpr uint16_t ID_EVENTO_CANCELAMENTO = 4;
// Shown as the step of a file task that is queued behind a running file job; the command line's
// waiting message prints it.
constexpr const char* ETAPA_AGUARDANDO = "aguardando o fim do backup de arquivos em execução";

// A database job's error as the log and the mail carry it, "section / name
// / error", less the task's part.
std::string SemPrefixoTarefa(const std::string& AErro, const std::string& ASecao,
                             const std::string& ANome) {
  // With section "T1", name "Diario" and error "T1 / Diario / timeout", the result is "timeout".
  // An error that lacks this exact prefix passes through unchanged.
  const std::string prefixo = ASecao + " / " + ANome + " / ";
  return AErro.starts_with(prefixo) ? AErro.substr(prefixo.size()) : AErro;
}

bool IguaisSemCaixa(const std::string& A, const std::string& B) {
  // The size test comes first so that std::equal never reads past the end of B. The comparison
  // works byte by byte through tolower, with unsigned char casts so high bytes are valid input.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Retention by age from the task's section; all 0 (the keys absent) leaves
// the keep count in charge.
TRetencaoIdade RetencaoDaTarefa(const TLeitorTarefa& L) {
  return {L.Inteiro(CHAVE_RETER_DIARIAS, 0), L.Inteiro(CHAVE_RETER_SEMANAIS, 0),
          L.Inteiro(CHAVE_RETER_MENSAIS, 0), L.Inteiro(CHAVE_RETER_ANUAIS, 0)};
}

}  // namespace

void TVelmarith_Backup::AtenderSolicitacoes(const TIniFile& ATarefas) {
  // ConsumirSolicitacoes takes the requests away as it reads them, so each one is served, or
  // discarded, a single time.
  for (const std::string& pedido : ConsumirSolicitacoes(FPastaConfiguracao)) {
    const auto secoes = ATarefas.Secoes();
    const auto secao = std::find_if(secoes.begin(), secoes.end(), [&](const TSecaoIni& s) {
      return IguaisSemCaixa(s.Nome(), pedido);
    });
    if (secao == secoes.end()) {
      RegistrarEvento("Execução solicitada descartada: a tarefa " + pedido + " não existe mais", "",
                      NOME_SERVICO, EVENTLOG_WARNING_TYPE, ID_EVENTO_SOLICITACAO, 0);
      continue;
    }
    // A task that is already running is not started a second time; the request is only logged.
    if (FEstado && FEstado->EmExecucao(secao->Nome())) {
      RegistrarEventoTarefa(
          "Execução solicitada descartada: a tarefa " + pedido + " já está em execução",
          NOME_SERVICO, EVENTLOG_INFORMATION_TYPE, secao->Nome(),
          TLeitorTarefa(*secao).Texto(CHAVE_NOME_TAREFA), ID_EVENTO_SOLICITACAO);
      continue;
    }
    // One request that fails leaves the others to run.
    try {
      // A false result means the file queue refused the section because it is already waiting
      // there.
      if (!Despachar(*secao))
        RegistrarEventoTarefa(
            "Execução solicitada descartada: a tarefa " + pedido + " já aguarda a vez",
            NOME_SERVICO, EVENTLOG_INFORMATION_TYPE, secao->Nome(),
            TLeitorTarefa(*secao).Texto(CHAVE_NOME_TAREFA), ID_EVENTO_SOLICITACAO);
    } catch (const std::exception& erro) {
      RegistrarErro(NOME_CLASSE, erro.what());
    }
  }
}

// Looks each request up case-insensitively. For an unknown section the raw request still serves as
// the section name, so a queued entry of that name can still be removed.
void TVelmarith_Backup::AtenderCancelamentos(const TIniFile& ATarefas) {
  const auto secoes = ATarefas.Secoes();
  for (const std::string& pedido : ConsumirCancelamentos(FPastaConfiguracao)) {
    const auto secao = std::find_if(secoes.begin(), secoes.end(), [&](const TSecaoIni& s) {
      return IguaisSemCaixa(s.Nome(), pedido);
    });
    const std::string nome =
        secao == secoes.end() ? std::string() : TLeitorTarefa(*secao).Texto(CHAVE_NOME_TAREFA);
    const std::string secaoNome = secao == secoes.end() ? pedido : secao->Nome();
    std::string texto;
    // The queue is tried first: a task taken out of it never started, so Desistir drops the
    // waiting mark that Aguardar set, and no run is recorded.
    if (FFilaArquivos->Remover(secaoNome)) {
      if (FEstado) FEstado->Desistir(secaoNome);
      texto = "Cancelamento atendido: a tarefa " + pedido + " saiu da fila sem ter iniciado";
    } else if (FEstado && FEstado->Cancelar(secaoNome)) {
      texto = "Cancelamento solicitado: a tarefa " + pedido + " será encerrada";
    } else {
      texto = "Cancelamento descartado: a tarefa " + pedido + " não está em execução";
    }
    RegistrarEventoTarefa(texto, NOME_SERVICO, EVENTLOG_WARNING_TYPE, secaoNome, nome,
                          ID_EVENTO_CANCELAMENTO);
  }
}

// Rereads the tasks file on every call and matches the section exactly. Non-file tasks go through
// Despachar; a file task runs on the caller's thread through ExecutarArquivos, without the queue.
// Throws EvmErro when no section matches.
void TVelmarith_Backup::ExecutarAgora(const std::string& ASecao) {
  const TIniFile tarefas(FPastaConfiguracao + ARQUIVO_TAREFAS);
  for (const TSecaoIni& secao : tarefas.Secoes()) {
    if (secao.Nome() != ASecao) continue;
    const TLeitorTarefa l(secao);
    if (l.Texto(CHAVE_TIPO) != TIPO_ARQUIVO) {
      Despachar(secao);
      return;
    }
    // The compression flag, the zip password (decoded with DecodeString) and its encryption are
    // read from the section here, as Despachar receives them from its caller.
    TTarefaArquivo tarefa =
        LerTarefaArquivo(secao, l.SimNao(CHAVE_COMPACTAR),
                         TSenhaZip(TvmUtil::DecodeString(l.Texto(CHAVE_COMPACTAR_SENHA)),
                                   LerCriptografiaZip(l.Texto(CHAVE_COMPACTAR_CRIPTOGRAFIA))));
    ExecutarArquivos(tarefa, {});
    return;
  }
  throw EvmErro("Tarefa não encontrada: " + ASecao);
}

// Section names are tried before task names across the whole file, so a section named X wins over
// another section whose task name is X. Returns empty when nothing matches.
std::string TVelmarith_Backup::LocalizarTarefa(const std::string& ANome) const {
  const TIniFile tarefas(FPastaConfiguracao + ARQUIVO_TAREFAS);
  const auto secoes = tarefas.Secoes();
  for (const TSecaoIni& secao : secoes)
    if (IguaisSemCaixa(secao.Nome(), ANome)) return secao.Nome();
  for (const TSecaoIni& secao : secoes)
    if (IguaisSemCaixa(TLeitorTarefa(secao).Texto(CHAVE_NOME_TAREFA), ANome)) return secao.Nome();
  return {};
}

TTarefaArquivo TVelmarith_Backup::LerTarefaArquivo(const TSecaoIni& ASecao, bool ACompactar,
                                                   const TSenhaZip& ASenhaZip) {
  const TLeitorTarefa l(ASecao);
  TTarefaArquivo tarefa;
  tarefa.Remoto = l.Remoto();
  tarefa.Identificador = ASecao.Nome();
  tarefa.Destino = l.Texto(CHAVE_DESTINO);
  tarefa.ManterNumeroCopias = l.Inteiro(CHAVE_MANTER, 0);
  tarefa.Retencao = RetencaoDaTarefa(l);
  tarefa.EventosPreBackup = l.Texto(CHAVE_EVENTOS_PRE_BACKUP);
  tarefa.EventosPosBackup = l.Texto(CHAVE_EVENTOS_POS_BACKUP);
  tarefa.UtilizarMarcaTempo = l.SimNao(CHAVE_UTILIZAR_MARCA_TEMPO);
  tarefa.Origens = l.Texto(CHAVE_ORIGEM);
  tarefa.NomeTarefa = l.Texto(CHAVE_NOME_TAREFA);
  tarefa.Compactar = ACompactar;
  tarefa.Senha = ASenhaZip;
  tarefa.VerificarConteudo = l.SimNao(CHAVE_VERIFICAR_CONTEUDO_TAREFA);
  tarefa.Execucao.Tipo = LerTipoExecucao(l.Texto(CHAVE_TIPO_EXECUCAO));
  tarefa.Execucao.CompletaACada = l.Inteiro(CHAVE_COMPLETA_A_CADA, 0);
  tarefa.Execucao.CompletaDias = LerDiasSemana(l.Texto(CHAVE_COMPLETA_DIAS));
  // The handler holds copies of the section and the name, and writes its errors as "section / name
  // / error".
  tarefa.OnFalhaRemota = [this, id = ASecao.Nome(),
                          nome = tarefa.NomeTarefa](const std::string& AErro) {
    RegistrarErro("TvmBackupArquivos", id + " / " + nome + " / " + AErro, id, nome);
  };
  return tarefa;
}

std::string TVelmarith_Backup::AvisarAtraso(const std::string& ASecao, const std::string& ANome,
                                            const TMotivo& AMotivo) {
  // No expected time means no delay to report, so the result is empty.
  if (!AMotivo.Previsto) return {};
  const TDataHora agora = FRelogio.Agora();
  // The whole-minute difference times 60, plus the current second: a difference of 3 at second 20
  // gives 200 seconds. TextoAtraso returning empty means no delay is reported.
  const int64_t segundos =
      (MinutosCorridos(agora) - MinutosCorridos(*AMotivo.Previsto)) * 60 + agora.Segundo;
  std::string atraso = TextoAtraso(segundos, FormatarIso(*AMotivo.Previsto), AMotivo.Recuperada);
  if (atraso.empty()) return {};
  if (AMotivo.Recuperada) atraso += ", execução perdida com o serviço parado";
  RegistrarEventoTarefa("Backup iniciado com atraso de " + atraso, NOME_SERVICO,
                        EVENTLOG_WARNING_TYPE, ASecao, ANome, ID_EVENTO_ATRASO);
  return atraso;
}

void TVelmarith_Backup::ExecutarArquivos(TTarefaArquivo& ATarefa, const TMotivo& AMotivo) {
  const std::string secao = ATarefa.Identificador;
  try {
    // A run is recorded only when the task is not running already.
    std::shared_ptr<TAndamento> andamento =
        FEstado ? FEstado->Iniciar(secao, ATarefa.NomeTarefa, TIPO_ARQUIVO, AMotivo) : nullptr;
    const std::shared_ptr<TRegistroEstado> estado = andamento ? FEstado : nullptr;
    if (!andamento) andamento = std::make_shared<TAndamento>();
    andamento->Atraso = AvisarAtraso(secao, ATarefa.NomeTarefa, AMotivo);
    ATarefa.Andamento = andamento;
    try {
      FDespacho->ExecutarArquivos(ATarefa);
    } catch (const std::exception& erro) {
      // The record is ended with the exception text before the rethrow; the outer catch only logs.
      if (estado) estado->Terminar(secao, erro.what());
      throw;
    }
    // The run's own error text, read from its progress object, ends the record.
    if (estado) estado->Terminar(secao, andamento->Erro);
  } catch (const std::exception& erro) {
    // What escapes the job (its post-backup events) is reported as a failed
    // pass was.
    RegistrarErro(NOME_CLASSE, erro.what());
  }
}

bool TVelmarith_Backup::Despachar(const TSecaoIni& ASecao, const std::string& ATipo,
                                  bool ACompactar, const TSenhaZip& ASenhaZip,
                                  const TMotivo& AMotivo) {
  const TLeitorTarefa l(ASecao);
  const std::string secaoNome = ASecao.Nome();
  if (ATipo == TIPO_ARQUIVO) {
    // Told before it is queued: the worker's start must come after it.
    if (FEstado && !FFilaArquivos->Ociosa())
      FEstado->Aguardar(secaoNome, l.Texto(CHAVE_NOME_TAREFA), ATipo, ETAPA_AGUARDANDO);
    // The lambda owns its copy of the task and is mutable because ExecutarArquivos takes the task
    // by non-const reference. The result is the queue's: false when it refuses the section.
    return FFilaArquivos->Enfileirar(
        secaoNome, [this, tarefa = LerTarefaArquivo(ASecao, ACompactar, ASenhaZip),
                    AMotivo]() mutable { ExecutarArquivos(tarefa, AMotivo); });
  }
  // Any type other than the file type and "Banco de dados" is rejected by throwing.
  if (ATipo != "Banco de dados") throw EvmErro("Tipo de tarefa desconhecido");
  const std::string nome = l.Texto(CHAVE_NOME_TAREFA);
  // A run is recorded only when the task is not running already: a second
  // run that the job itself refuses must not end the first one's record.
  std::shared_ptr<TAndamento> andamento =
      FEstado ? FEstado->Iniciar(secaoNome, nome, ATipo, AMotivo) : nullptr;
  const std::shared_ptr<TRegistroEstado> estado = andamento ? FEstado : nullptr;
  // The delay text is logged, but unlike a file task's it is not stored in the progress object.
  AvisarAtraso(secaoNome, nome, AMotivo);
  TTarefaBanco tarefa;
  tarefa.Remoto = l.Remoto();
  tarefa.Password = TvmUtil::DecodeString(l.Texto(CHAVE_SENHA));
  tarefa.NomeBackup = nome;
  tarefa.Server = l.Texto(CHAVE_SERVIDOR);
  tarefa.User = l.Texto(CHAVE_USUARIO);
  tarefa.DataBase = l.Texto(CHAVE_BANCO);
  tarefa.Port = l.Inteiro(CHAVE_PORTA, PORTA_PADRAO_SERVICO);
  tarefa.Destino = l.Texto(CHAVE_DESTINO);
  tarefa.ManterNumeroCopias = l.Inteiro(CHAVE_MANTER, 0);
  tarefa.Retencao = RetencaoDaTarefa(l);
  tarefa.UtilizarMarcaTempo = l.SimNao(CHAVE_UTILIZAR_MARCA_TEMPO);
  tarefa.Identificacao = ASecao.Nome();
  tarefa.TestarRestauracao = l.SimNao(CHAVE_TESTAR_RESTAURACAO);
  tarefa.Compactar = ACompactar;
  tarefa.Senha = ASenhaZip;
  tarefa.Andamento = std::move(andamento);
  // A successful end is recorded with an empty error only when this call opened the record.
  if (estado) tarefa.AoConcluir = [estado, secaoNome] { estado->Terminar(secaoNome, ""); };
  tarefa.Andamento = andamento;
  // A cancelled run is told to the log as what it is, and mailed to nobody.
  tarefa.AoCancelar = [estado, secaoNome, nome] {
    if (estado) estado->Terminar(secaoNome, MENSAGEM_TAREFA_CANCELADA);
    RegistrarEventoTarefa("Backup cancelado a pedido", "Velmarith", EVENTLOG_WARNING_TYPE,
                          secaoNome, nome);
  };
  // The job may outlive this module: its handler holds copies, not `this`.
  try {
    // Should starting the job throw, the record opened above is closed with the exception text
    // before the exception is rethrown. When the job does start, Despachar returns true.
    FDespacho->IniciarBanco(
        tarefa, [pasta = FPastaConfiguracao, emails = FEmails, estado, secaoNome, nome](
                    const std::string& ANomeClasse, const std::string& AErro) {
          // The state names the task already: its error
          // is the job's own text, as a file task's is.
          if (estado) estado->Terminar(secaoNome, SemPrefixoTarefa(AErro, secaoNome, nome));
          // Logging goes through RegistrarErroEm with the copied folder and mail list, so nothing
          // here depends on the module still existing.
          RegistrarErroEm(pasta, *emails, ANomeClasse, AErro, secaoNome, nome);
        });
  } catch (const std::exception& erro) {
    if (estado) estado->Terminar(secaoNome, erro.what());
    throw;
  }
  return true;
}

}  // namespace velmarith
