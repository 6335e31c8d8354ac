#include "untMain.h"

#include "Erros.h"
#include "IniFile.h"
#include "System.Logger.h"
#include "untBackupDataBase.h"
#include "untUtil.h"

namespace velmarith {
namespace {

constexpr const char* NOME_CLASSE = "TVelmarith_Backup";
constexpr uint16_t ID_EVENTO_ERRO = 1;

std::string PastaPadrao(std::string APasta) {
  if (APasta.empty()) return CaminhoArquivoConfiguracao("");
  if (APasta.back() != '/') APasta += '/';
  return APasta;
}

int Inteiro(const TSecaoIni& ASecao, const char* AChave, int APadrao) {
  const int64_t valor = ASecao.ReadInteger(AChave, APadrao);
  return valor < INT32_MIN || valor > INT32_MAX ? APadrao : static_cast<int>(valor);
}

}  // namespace

TVelmarith_Backup::TVelmarith_Backup(std::string APastaConfiguracao, const TRelogio& ARelogio,
                                     std::unique_ptr<TDespachoTarefas> ADespacho,
                                     std::shared_ptr<TControleTarefas> AControle)
    : FPastaConfiguracao(PastaPadrao(std::move(APastaConfiguracao))),
      FRelogio(ARelogio),
      FControle(std::move(AControle)),
      FDespacho(std::move(ADespacho)) {}

TVelmarith_Backup::~TVelmarith_Backup() = default;

void TVelmarith_Backup::ServiceStart(bool& Started) {
  // Work folders a killed service left hold whole dumps: gone at start.
  try {
    LimparPastasTrabalho();
  } catch (const std::exception& erro) {
    RegistrarErro(NOME_CLASSE, erro.what());
  }
  FTimerAtivo = true;
  Started = true;
}

void TVelmarith_Backup::ServiceStop(bool& Stopped) {
  FTimerAtivo = false;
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

    const TIniFile tarefas(FPastaConfiguracao + ARQUIVO_TAREFAS);
    for (const TSecaoIni& secao : tarefas.Secoes()) {
      const std::string tipo = secao.ReadString("tipo", "");
      const bool compactar = secao.ReadString("compactar", "Não") == "Sim";
      const TSenhaZip senhaZip(TvmUtil::DecodeString(secao.ReadString("compactar_senha", "")),
                               LerCriptografiaZip(secao.ReadString(CHAVE_CRIPTOGRAFIA_ZIP, "")));
      if (secao.ReadString("dia_semana", "").find(digitoDia) == std::string::npos) continue;
      const std::string horario = secao.ReadString("horario", "00:00");
      if (horario != hora) continue;
      const std::string chave = secao.Nome() + horario;
      const auto registro = FLogExecucoes.find(chave);
      if (registro != FLogExecucoes.end() && registro->second.MesmaData(agora)) continue;
      FLogExecucoes[chave] = agora;  // before the start: a failed task is not retried today
      Despachar(secao, tipo, compactar, senhaZip);
    }
  } catch (const std::exception& erro) {
    RegistrarErro(NOME_CLASSE, erro.what());
  }
}

void TVelmarith_Backup::Despachar(const TSecaoIni& ASecao, const std::string& ATipo,
                                  bool ACompactar, const TSenhaZip& ASenhaZip) {
  if (ATipo == "Arquivo") {
    TTarefaArquivo tarefa;
    tarefa.Identificador = ASecao.Nome();
    tarefa.Destino = ASecao.ReadString("destino", "");
    tarefa.ManterNumeroCopias = Inteiro(ASecao, "manter", 0);
    tarefa.EventosPreBackup = ASecao.ReadString("eventos_pre_backup", "");
    tarefa.EventosPosBackup = ASecao.ReadString("eventos_pos_backup", "");
    tarefa.UtilizarMarcaTempo = ASecao.ReadString("utilizar_marca_tempo", "Sim") == "Sim";
    tarefa.Origens = ASecao.ReadString("origem", "");
    tarefa.NomeTarefa = ASecao.ReadString("nome_tarefa", "");
    tarefa.Compactar = ACompactar;
    tarefa.Senha = ASenhaZip;
    FDespacho->ExecutarArquivos(tarefa);
  } else if (ATipo == "Banco de dados") {
    TTarefaBanco tarefa;
    tarefa.Password = TvmUtil::DecodeString(ASecao.ReadString("senha", ""));
    tarefa.NomeBackup = ASecao.ReadString("nome_tarefa", "");
    tarefa.Server = ASecao.ReadString("servidor", "");
    tarefa.User = ASecao.ReadString("usuario", "");
    tarefa.DataBase = ASecao.ReadString("banco", "");
    tarefa.Port = Inteiro(ASecao, "porta", 3306);
    tarefa.Destino = ASecao.ReadString("destino", "");
    tarefa.ManterNumeroCopias = Inteiro(ASecao, "manter", 0);
    tarefa.UtilizarMarcaTempo = ASecao.ReadString("utilizar_marca_tempo", "Sim") == "Sim";
    tarefa.Identificacao = ASecao.Nome();
    tarefa.Compactar = ACompactar;
    tarefa.Senha = ASenhaZip;
    // The job may outlive this module: its handler holds copies, not `this`.
    FDespacho->IniciarBanco(tarefa, [pasta = FPastaConfiguracao](const std::string& ANomeClasse,
                                                                 const std::string& AErro) {
      RegistrarErroEm(pasta, ANomeClasse, AErro);
    });
  } else {
    throw EvmErro("Tipo de tarefa desconhecido");
  }
}

void TVelmarith_Backup::RegistrarErro(const std::string& ANomeClasse, const std::string& AErro) {
  RegistrarErroEm(FPastaConfiguracao, ANomeClasse, AErro);
}

void TVelmarith_Backup::RegistrarErroEm(const std::string& APastaConfiguracao,
                                        const std::string& ANomeClasse, const std::string& AErro) {
  RegistrarEvento(ANomeClasse + " - " + AErro, "", NOME_SERVICO, EVENTLOG_ERROR_TYPE,
                  ID_EVENTO_ERRO, 0);
  try {
    const TIniFile config(APastaConfiguracao + ARQUIVO_CONFIG);
    const std::string identificacao = config.ReadString("DADOS", "identificacao", "");
    const std::string destinatarios = config.ReadString("DADOS", "destinatarios", "");
    if (!destinatarios.empty()) {
      TvmUtil::EnviarEmail(destinatarios, identificacao + "<br><br>" + AErro, {});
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
