#include "Agenda/untMain.h"

#include <algorithm>
#include <cctype>

#include "Agenda/EmailsRelatorio.h"
#include "BancoDados/untBackupDataBase.h"
#include "Comum/Agendamento.h"
#include "Comum/ConfiguracaoInstalacao.h"
#include "Comum/IniFile.h"
#include "Comum/MensagemEmail.h"
#include "Comum/Relatorios.h"
#include "Comum/SolicitacoesExecucao.h"
#include "Comum/Tarefas/ChavesTarefa.h"
#include "Comum/Tarefas/ResumoEstado.h"
#include "Comum/untUtil.h"
#include "Eventos/System.Logger.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith {
namespace {

constexpr const char* NOME_CLASSE = "TVelmarith_Backup";
constexpr uint16_t ID_EVENTO_ERRO = 1;
constexpr uint16_t ID_EVENTO_ATRASO = 3;

std::string PastaPadrao(std::string APasta) {
  if (APasta.empty()) return CaminhoArquivoConfiguracao("");
  if (APasta.back() != '/') APasta += '/';
  return APasta;
}

// After a successful run of a task that asks for it (email_sucesso=Sim), a
// mail to the failure mails' recipients; after a run "com avisos" always, as
// after a failure: the backup lacks files. Runs on the thread that ended the
// run: it only reads the files and queues the mail.
void EnviarEmailSucesso(const std::string& APasta, TFilaEmails& AEmails,
                        const TEstadoTarefa& ATarefa) {
  const bool avisos = ATarefa.Resultado == RESULTADO_AVISOS;
  if (ATarefa.Resultado != RESULTADO_SUCESSO && !avisos) return;
  try {
    const TIniFile tarefas(APasta + ARQUIVO_TAREFAS);
    if (!avisos && !TLeitorTarefa(tarefas, ATarefa.Secao).SimNao(CHAVE_EMAIL_SUCESSO_TAREFA))
      return;
    const TIniFile config(APasta + ARQUIVO_CONFIG);
    const std::string destinatarios = config.ReadString("DADOS", "destinatarios", "");
    if (destinatarios.empty()) return;
    AEmails.Enviar(destinatarios,
                   CorpoEmailSucesso(config.ReadString("DADOS", "identificacao", ""), ATarefa));
  } catch (const std::exception& erro) {
    RegistrarEventoTarefa(erro.what(), NOME_SERVICO, EVENTLOG_ERROR_TYPE, ATarefa.Secao,
                          ATarefa.Nome);
  }
}

}  // namespace

TVelmarith_Backup::TVelmarith_Backup(std::string APastaConfiguracao, const TRelogio& ARelogio,
                                     std::unique_ptr<TDespachoTarefas> ADespacho,
                                     std::shared_ptr<TControleTarefas> AControle,
                                     std::shared_ptr<TRegistroEstado> AEstado)
    : FPastaConfiguracao(PastaPadrao(std::move(APastaConfiguracao))),
      FRelogio(ARelogio),
      FControle(std::move(AControle)),
      FDespacho(std::move(ADespacho)),
      FEmails(std::make_shared<TFilaEmails>(
          [](const std::string& ADestinatarios, const std::string& AMensagem,
             const std::atomic<bool>& ACancelar) {
            TvmUtil::EnviarEmail(ADestinatarios, AMensagem, {}, &ACancelar);
          },
          [](const std::string& AErro) {
            RegistrarEvento(AErro, "", NOME_SERVICO, EVENTLOG_ERROR_TYPE, ID_EVENTO_ERRO, 0);
          })),
      FEstado(std::move(AEstado)),
      FFilaArquivos(std::make_unique<TFilaArquivos>()) {
  if (FEstado) {
    FEstado->AoTerminar = [pasta = FPastaConfiguracao, emails = FEmails](const TEstadoTarefa& T) {
      EnviarEmailSucesso(pasta, *emails, T);
    };
  }
}

TVelmarith_Backup::~TVelmarith_Backup() = default;

void TVelmarith_Backup::ServiceStart(bool& Started) {
  // Work folders a killed service left hold whole dumps: gone at start.
  try {
    LimparPastasTrabalho();
  } catch (const std::exception& erro) {
    RegistrarErro(NOME_CLASSE, erro.what());
  }
  // The installation's key is read once at start: a key file that cannot be
  // read is one report naming it, here, rather than a failure every second.
  try {
    TvmUtil::ChaveEmbaralhamento();
  } catch (const std::exception& erro) {
    RegistrarErro(NOME_CLASSE, erro.what());
  }
  VerificarArquivosInstalacao();
  // Runs the last service's end cut short reach the log and the mail, as
  // failures do.
  if (FEstado) {
    for (const TEstadoTarefa& t : FEstado->TomarInterrompidas())
      RegistrarErro(NOME_CLASSE,
                    t.Nome + ": " + MENSAGEM_INTERROMPIDA + " (iniciada em " + t.Inicio + ")",
                    t.Secao, t.Nome);
  }
  FRecuperarPerdidas = true;
  FTimerAtivo = true;
  Started = true;
}

void TVelmarith_Backup::VerificarArquivosInstalacao() {
  const std::string email = ArquivoInstalacao("email.ini");
  if (plataforma::LegivelPorOutros(email)) {
    RegistrarEvento("O arquivo " + email +
                        " guarda a senha do e-mail e pode ser lido por outros usuários: deixe-o "
                        "legível só pela conta do serviço (chmod 600)",
                    "", NOME_SERVICO, EVENTLOG_WARNING_TYPE, ID_EVENTO_ERRO, 0);
  }
}

void TVelmarith_Backup::ServiceStop(bool& Stopped) {
  FTimerAtivo = false;
  // Runs that have not started are not begun by a stopping service; the
  // state shows them missed, and the next start may catch them up.
  const std::vector<std::string> descartadas = FFilaArquivos->Descartar();
  const TEstadoServico estado = FEstado ? FEstado->Instantaneo() : TEstadoServico{};
  for (const std::string& secao : descartadas) {
    if (FEstado) FEstado->Desistir(secao);
    const TEstadoTarefa* t = estado.Tarefa(secao);
    RegistrarEventoTarefa(
        "Backup de arquivos não iniciado: o serviço foi parado enquanto a "
        "tarefa aguardava a vez",
        NOME_SERVICO, EVENTLOG_WARNING_TYPE, secao, t ? t->Nome : "", ID_EVENTO_ATRASO);
  }
  Stopped = true;
}

void TVelmarith_Backup::TimerTimer() {
  if (FTimerAtivo) VerificarAgendamentoBackup();
}

void TVelmarith_Backup::PodarLogExecucoes(const TDataHora& AAgora) {
  // Only an entry dated today can hold a task back, so entries of any other
  // date are dropped once the date changes: the log never outgrows one day.
  if (AAgora.MesmaData(FDataUltimaPoda)) return;
  std::erase_if(FLogExecucoes,
                [&](const auto& AEntrada) { return !AEntrada.second.MesmaData(AAgora); });
  FDataUltimaPoda = AAgora;
}

void TVelmarith_Backup::VerificarAgendamentoBackup() {
  try {
    const TDataHora agora = FRelogio.Agora();
    const char digitoDia = static_cast<char>('0' + agora.DiaSemana);
    const std::string hora = FormatarHora(agora);
    PodarLogExecucoes(agora);
    // The state the service found at start: what ran before it stopped.
    const bool recuperar = std::exchange(FRecuperarPerdidas, false) && FEstado;
    const TEstadoServico anterior = recuperar ? FEstado->Instantaneo() : TEstadoServico{};

    const TIniFile tarefas(FPastaConfiguracao + ARQUIVO_TAREFAS);
    if (FEstado) {
      std::vector<TRegistroEstado::TTarefaVista> vistas;
      for (const TSecaoIni& secao : tarefas.Secoes()) {
        const TLeitorTarefa l(secao);
        vistas.push_back({secao.Nome(), l.Texto(CHAVE_NOME_TAREFA), l.Texto(CHAVE_TIPO),
                          l.Texto(CHAVE_DIA_SEMANA),
                          l.Texto(CHAVE_HORARIO, HORARIO_PADRAO_SERVICO)});
      }
      FEstado->Observar(vistas);
    }
    for (const TSecaoIni& secao : tarefas.Secoes()) {
      const TLeitorTarefa l(secao);
      const std::string tipo = l.Texto(CHAVE_TIPO);
      const bool compactar = l.SimNao(CHAVE_COMPACTAR);
      // Unscrambled only for a due task: a key that cannot be read fails
      // that task once, not every pass for every task with a password.
      const std::string senhaZipGravada = l.Texto(CHAVE_COMPACTAR_SENHA);
      const std::string criptografiaZip = l.Texto(CHAVE_COMPACTAR_CRIPTOGRAFIA);
      const bool diaDevido = l.Texto(CHAVE_DIA_SEMANA).find(digitoDia) != std::string::npos;
      const std::string horario =
          diaDevido ? l.Texto(CHAVE_HORARIO, HORARIO_PADRAO_SERVICO) : std::string();
      if (!diaDevido || horario != hora) {
        // Only a task not due now is caught up: a run now serves for both.
        if (recuperar) RecuperarPerdida(secao, anterior, agora);
        continue;
      }
      const std::string chave = secao.Nome() + horario;
      const auto registro = FLogExecucoes.find(chave);
      if (registro != FLogExecucoes.end() && registro->second.MesmaData(agora)) continue;
      FLogExecucoes[chave] = agora;  // before the start: a failed task is not retried today
      TDataHora minuto = agora;
      minuto.Segundo = 0;
      Despachar(
          secao, tipo, compactar,
          TSenhaZip(TvmUtil::DecodeString(senhaZipGravada), LerCriptografiaZip(criptografiaZip)),
          {minuto, false});
    }
    AtenderSolicitacoes(tarefas);
    AtenderCancelamentos(tarefas);
  } catch (const std::exception& erro) {
    RegistrarErro(NOME_CLASSE, erro.what());
  }
  // Apart: a pass that failed on one task still sends the day's summary.
  try {
    if (FEstado) EnviarResumoDiario(FRelogio.Agora());
  } catch (const std::exception& erro) {
    RegistrarErro(NOME_CLASSE, erro.what());
  }
}

void TVelmarith_Backup::RecuperarPerdida(const TSecaoIni& ASecao, const TEstadoServico& AAnterior,
                                         const TDataHora& AAgora) {
  const TLeitorTarefa l(ASecao);
  if (!l.SimNao(CHAVE_RECUPERAR_PERDIDAS_TAREFA)) return;
  const TEstadoTarefa* t = AAnterior.Tarefa(ASecao.Nome());
  if (t == nullptr) return;
  const auto perdida =
      ExecucaoPerdida(l.Texto(CHAVE_DIA_SEMANA), l.Texto(CHAVE_HORARIO, HORARIO_PADRAO_SERVICO),
                      LerIso(t->Inicio), LerIso(t->VistaDesde), AAgora);
  if (!perdida) return;
  // One task that cannot be caught up leaves the others to be.
  try {
    Despachar(ASecao, {perdida, true});
  } catch (const std::exception& erro) {
    RegistrarErro(NOME_CLASSE, erro.what(), ASecao.Nome(), l.Texto(CHAVE_NOME_TAREFA));
  }
}

void TVelmarith_Backup::EnviarResumoDiario(const TDataHora& AAgora) {
  const TIniFile config(FPastaConfiguracao + ARQUIVO_CONFIG);
  const std::string horario = config.ReadString("DADOS", CHAVE_RESUMO_DIARIO, "");
  // Due from its minute to the end of the day: a service started later that
  // day still sends it, once.
  if (!HorarioResumoValido(horario) || FormatarHora(AAgora) < horario) return;
  const std::string hoje = FormatarIso(AAgora).substr(0, 10);
  if (FEstado->ResumoEnviado() >= hoje) return;
  const std::string destinatarios = config.ReadString("DADOS", "destinatarios", "");
  if (destinatarios.empty()) return;
  // Recorded before the mail is queued: a server that refuses it costs one
  // failure event a day, not one a second.
  FEstado->MarcarResumoEnviado(hoje);
  FEmails->Enviar(destinatarios, CorpoResumoDiario(config.ReadString("DADOS", "identificacao", ""),
                                                   MontarLinhasEstado(FPastaConfiguracao, AAgora),
                                                   FormatarDataHora(AAgora).substr(0, 16)));
}

bool TVelmarith_Backup::Despachar(const TSecaoIni& ASecao, const TMotivo& AMotivo) {
  const TLeitorTarefa l(ASecao);
  return Despachar(ASecao, l.Texto(CHAVE_TIPO), l.SimNao(CHAVE_COMPACTAR),
                   TSenhaZip(TvmUtil::DecodeString(l.Texto(CHAVE_COMPACTAR_SENHA)),
                             LerCriptografiaZip(l.Texto(CHAVE_COMPACTAR_CRIPTOGRAFIA))),
                   AMotivo);
}

void TVelmarith_Backup::RegistrarErro(const std::string& ANomeClasse, const std::string& AErro,
                                      const std::string& ASecao, const std::string& ANomeTarefa) {
  RegistrarErroEm(FPastaConfiguracao, *FEmails, ANomeClasse, AErro, ASecao, ANomeTarefa);
}

void TVelmarith_Backup::RegistrarErroEm(const std::string& APastaConfiguracao, TFilaEmails& AEmails,
                                        const std::string& ANomeClasse, const std::string& AErro,
                                        const std::string& ASecao, const std::string& ANomeTarefa) {
  if (ASecao.empty())
    RegistrarEvento(ANomeClasse + " - " + AErro, "", NOME_SERVICO, EVENTLOG_ERROR_TYPE,
                    ID_EVENTO_ERRO, 0);
  else
    RegistrarEventoTarefa(ANomeClasse + " - " + AErro, NOME_SERVICO, EVENTLOG_ERROR_TYPE, ASecao,
                          ANomeTarefa, ID_EVENTO_ERRO);
  try {
    const TIniFile config(APastaConfiguracao + ARQUIVO_CONFIG);
    const std::string identificacao = config.ReadString("DADOS", "identificacao", "");
    const std::string destinatarios = config.ReadString("DADOS", "destinatarios", "");
    if (!destinatarios.empty()) {
      // The texts are shown as they are: an error may quote "<", "&" or a
      // server's reply.
      AEmails.Enviar(destinatarios, EscaparHtml(identificacao) + "<br><br>" + EscaparHtml(AErro));
    }
  } catch (const std::exception& erro) {
    RegistrarEvento(erro.what(), "", NOME_SERVICO, EVENTLOG_ERROR_TYPE, ID_EVENTO_ERRO, 0);
  }
}

bool TVelmarith_Backup::AguardarTarefasBanco(std::chrono::milliseconds ALimite,
                                             std::chrono::milliseconds AGraca) {
  if (FControle->AguardarTermino(ALimite)) return true;
  FControle->SolicitarInterrupcao();
  return FControle->AguardarTermino(AGraca);
}

}  // namespace velmarith
