#include "Arquivos/BackupArquivos.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "Arquivos/AvisosCopia.h"
#include "Arquivos/CopiasDestino.h"
#include "Arquivos/ExecucaoIncremental.h"
#include "Arquivos/FileManager.Compress.h"
#include "Arquivos/FileManager.Util.h"
#include "Arquivos/ManifestoPasta.h"
#include "Arquivos/PodaCopias.h"
#include "Arquivos/PreparoCopia.h"
#include "Arquivos/RegistroCopia.h"
#include "Arquivos/VerificacaoPasta.h"
#include "Comum/Cancelamento.h"
#include "Comum/ListaTexto.h"
#include "Comum/untUtil.h"
#include "Estado/Andamento.h"
#include "Eventos/EventosBackup.h"
#include "Eventos/System.Logger.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Erros.h"
#include "Plataforma/Sincronizacao.h"
#include "Remoto/CopiaExterna.h"
#include "Zip/CifraAesZip.h"
#include "Zip/VerificacaoZip.h"

namespace velmarith {

namespace fs = std::filesystem;
using namespace FileManager;

namespace {

const char* const FONTE_EVENTOS = "Velmarith";

// The job's events name the task in their structured data (section and
// name), so a reader of the log knows which task they are about; writing
// one never fails the job.
class TEventosTarefa {
 public:
  TEventosTarefa(std::string ASecao, std::string ANome)
      : FSecao(std::move(ASecao)), FNome(std::move(ANome)) {}
  void Registrar(const std::string& ATexto, uint16_t ATipo) const {
    try {
      RegistrarEventoTarefa(ATexto, FONTE_EVENTOS, ATipo, FSecao, FNome);
    } catch (...) {
      // The writer's outcome is not looked at; the post-backup events still run.
    }
  }

 private:
  std::string FSecao, FNome;
};

// Runs one list of the task's events; while one runs, the run's state says
// which ("executando evento …"), so a program that never ends is seen. A
// cancel request (ACancelavel) ends the running command.
void ExecutarEventosTarefa(const std::vector<std::string>& AEventos, TAndamento* AAndamento,
                           bool ACancelavel = true) {
  if (!AAndamento) return ExecutarEventos(AEventos);
  try {
    ExecutarEventos(
        AEventos, {},
        [AAndamento](const std::string& AEvento) {
          AAndamento->DefinirEtapa("executando evento " + AEvento);
        },
        ACancelavel ? &AAndamento->Cancelamento : nullptr);
  } catch (...) {
    AAndamento->DefinirEtapa({});
    throw;
  }
  AAndamento->DefinirEtapa({});
}

const TCancelamento* CancelamentoDe(const TAndamento* AAndamento) {
  return AAndamento ? &AAndamento->Cancelamento : nullptr;
}

// The task name becomes a file name in the destination: it must stay there.
void ValidarNomeTarefa(const std::string& ANome) {
  if (ANome.empty() || ANome == "." || ANome == ".." ||
      ANome.find_first_of(std::string("/\0", 2)) != std::string::npos)
    throw EvmErro("Nome de tarefa inválido para nome de arquivo: \"" + ANome + "\"");
}

// The folders the job creates are the service's alone (mode 0700); the job
// says which folder could not be made and why, before anything is copied.
void GarantirDiretorio(const std::string& ADiretorio) {
  if (IsDirectory(ADiretorio)) return;
  const int codigo = plataforma::CriarPastasPrivadas(ADiretorio);
  if (codigo == 0 && IsDirectory(ADiretorio)) return;
  throw EvmErro("Não foi possível criar a pasta " + ADiretorio + ": " +
                (codigo ? TextoErroSistema(codigo) : std::string("não é uma pasta")));
}

std::string CopiarCompactado(const TArquiveList& AOrigens, const std::string& AD,
                             const std::string& ANome, const std::string& ANomeZip,
                             const TSenhaZip& ASenha, const TEventosTarefa& AEventos,
                             const TOpcoesVerificacao& AOpcoes, TAvisosCopia& AAvisos,
                             TAndamento* AAndamento, TExecucaoIncremental& AExecucao) {
  TPastaPreparo preparo(
      [&](const std::string& ATexto) { AEventos.Registrar(ATexto, EVENTLOG_WARNING_TYPE); });
  // An archive left by a failed run would otherwise be added to.
  LimparPreparo(preparo.Caminho(), ANome);
  const TArquivoPreparado preparado(preparo.Caminho() + ANomeZip);
  const std::string& z = preparado.Caminho();
  // A destination or staging folder inside a source is never packed: a
  // backup holds no earlier backups.
  // The AES keys derived while packing serve the verification right after.
  TChavesAesZip chaves(ASenha.Senha);
  // The run's progress follows the sources as the packing reads them.
  TProgressoZip progresso;
  if (AAndamento)
    progresso = [AAndamento](uint64_t AArquivos, uint64_t ABytes) {
      AAndamento->SomarFeito(AArquivos, ABytes);
    };
  const TCancelamento* cancelamento = CancelamentoDe(AAndamento);
  CompressFiles(AOrigens, z, ASenha, {AD, preparo.Caminho()}, &chaves, &AAvisos, progresso,
                cancelamento, &AExecucao.Selecao());
  VerificarCancelamento(cancelamento);
  GarantirDiretorio(AD);
  const std::string verificacao = ColocarNoDestino(z, AD, ANomeZip, [&](const std::string& ACopia) {
    if (AOpcoes.AntesDeVerificar) AOpcoes.AntesDeVerificar(ACopia);
    VerificarCancelamento(cancelamento);
    const TVerificacaoZip r = VerificarZip(ACopia, ASenha, {}, 0, &chaves);
    AExecucao.ConferirCopia(ACopia);
    return "ZIP lido por inteiro, CRC de " + std::to_string(r.Entradas) + " entrada(s) conferido";
  });
  LimparParciais(AD, ANome);
  const std::string falha = AExecucao.GuardarIndice(ANomeZip);
  if (!falha.empty()) AEventos.Registrar(falha, EVENTLOG_WARNING_TYPE);
  return verificacao;
}

// The task's copy folder is the service's alone (0700), also one a run of
// an earlier version made; what is inside keeps the sources' permissions.
// Progress advances one source at a time. ARegistro gets what was placed,
// for the check; AManifesto (a time-stamped copy) the items walked.
void CopiarPasta(const TArquiveList& AOrigens, const std::string& AD, const std::string& AT,
                 TAndamento* AAndamento, TAvisosCopia& AAvisos, TRegistroCopia& ARegistro,
                 TManifestoPasta* AManifesto = nullptr) {
  const TCancelamento* cancelamento = CancelamentoDe(AAndamento);
  GarantirDiretorio(AT);
  std::error_code erro;
  fs::permissions(AT, fs::perms::owner_all, fs::perm_options::replace, erro);
  if (erro) throw ErroSistema(erro.value(), AT);
  const std::string preparo = GetTempDirectory() + "Velmarith";
  for (const auto& origem : AOrigens.Items()) {
    const uint64_t arquivos = ARegistro.Arquivos(), bytes = ARegistro.Bytes();
    Copy(origem->Path(), AT, true, {AD, preparo}, &AAvisos, cancelamento, &ARegistro, AManifesto);
    if (AAndamento)
      AAndamento->SomarFeito(ARegistro.Arquivos() - arquivos, ARegistro.Bytes() - bytes);
  }
}

void MedirOrigens(const std::vector<std::string>& AOrigens, TAndamento* AAndamento) {
  if (!AAndamento) return;
  for (const auto& o : AOrigens) {
    uint64_t arquivos = 0, bytes = 0;
    MedirCaminho(o, arquivos, bytes);
    AAndamento->SomarTotal(arquivos, bytes);
  }
}

// Compares the folder copy at ACopia with its sources, walked as CopiarPasta
// walks them; on a difference the copy is moved aside under its failed name
// (ANome in AD) and the task fails.
std::string VerificarPasta(const std::vector<std::string>& AOrigens, const std::string& ACopia,
                           const std::string& AD, const std::string& ANome,
                           const TOpcoesVerificacao& AOpcoes, fs::file_time_type AInicio,
                           const TRegistroCopia& ARegistro,
                           const TExecucaoIncremental* AExecucao = nullptr) {
  try {
    if (AOpcoes.AntesDeVerificar) AOpcoes.AntesDeVerificar(ACopia);
    // A copy of what changed holds only part of the sources: it is checked
    // against its manifest, item by item.
    if (AExecucao && AExecucao->Tipo() != TTipoExecucao::Completa) {
      AExecucao->ConferirPasta(ACopia, AOpcoes.Conteudo, ARegistro);
      return std::to_string(AExecucao->Selecao().ArquivosGravados) +
             " arquivo(s) alterado(s) conferido(s) por nome, tamanho" +
             (AOpcoes.Conteudo ? " e conteúdo" : "") + "; manifesto relido";
    }
    if (AExecucao) AExecucao->ConferirPasta(ACopia, false, TRegistroCopia(false), true);
    const std::vector<std::string> excluir{AD, GetTempDirectory() + "Velmarith"};
    const TVerificacaoPasta r =
        VerificarCopiaPasta(AOrigens, ACopia, AOpcoes.Conteudo, AInicio, excluir, &ARegistro);
    return std::to_string(r.Arquivos) + " arquivo(s) conferido(s) por nome, tamanho" +
           (AOpcoes.Conteudo ? " e conteúdo" : "");
  } catch (...) {
    std::string pasta = ACopia;
    if (!pasta.empty() && pasta.back() == '/') pasta.pop_back();
    GuardarReprovada(pasta, AD, ANome);
    throw;
  }
}

// After the local copy is placed and recorded. A failure reaches the
// service's log and mail, then fails the run.
void EnviarRemoto(const TRemotoArquivos& ARemoto, bool ACompactar, const std::string& AAlvo,
                  const std::string& ANomeTarefa, TPodaRemota APoda, const std::string& AEntrada,
                  const std::string& AArquivoHistorico, TAndamento* AAndamento) {
  std::string mensagem;
  if (AAndamento) {
    AAndamento->RemotoTentado = true;
    AAndamento->RemotoDestino = DescreverDestinoRemoto(ARemoto.Destino);
  }
  const TCancelamento* cancelamento = CancelamentoDe(AAndamento);
  TOpcoesEnvio opcoes = ARemoto.Opcoes;
  if (cancelamento)
    opcoes.Interromper = [cancelamento, antes = ARemoto.Opcoes.Interromper] {
      return cancelamento->Cancelado() || (antes && antes());
    };
  try {
    if (!ACompactar) throw EvmErro("a cópia externa é feita apenas de arquivos compactados");
    const std::string local = EnviarCopiaExterna(
        ARemoto.Destino, AAlvo, APoda,
        [&](const std::string& ANome) { return ArquivoDaTarefa(ANome, ANomeTarefa); }, opcoes);
    if (AAndamento) AAndamento->RemotoDestino = local;
    TvmUtil::AnotarHistorico(AEntrada, "destino_remoto", local, AArquivoHistorico);
    return;
  } catch (const std::exception& erro) {
    // A cancelled upload is no failure to report: the client removed what
    // it had sent.
    VerificarCancelamento(cancelamento);
    mensagem = MensagemFalhaRemota(erro.what());
    if (AAndamento) AAndamento->RemotoErro = *erro.what() ? erro.what() : "erro desconhecido";
  }
  if (ARemoto.ReportarFalha) {
    try {
      ARemoto.ReportarFalha(mensagem);
    } catch (...) {
    }
  }
  throw EvmErro(mensagem);
}

// Long: the run's steps in their order (checks, events, the copy in its
// mode, pruning, history, off-site copy, the final event), each one call.
bool ExecutarCopia(const std::string& AIdentificador, const std::string& AArquivoHistorico,
                   const std::string& ANomeTarefa, const std::vector<std::string>& AOrigens,
                   const std::string& ADestino, bool ACompactar, const TSenhaZip& ASenha,
                   TRegraRetencao ARetencao, const std::vector<std::string>& APre,
                   bool AUtilizarMarcaTempo, const TRelogio& ARelogio,
                   const TEventosTarefa& AEventos, const TOpcoesVerificacao& AOpcoes,
                   const TRemotoArquivos& ARemoto, TAndamento* AAndamento,
                   const TExecucaoArquivo& AExecucao) {
  const std::string d = ADestino + "/";
  const TDataHora inicio = ARelogio.Agora();
  const auto inicioArquivos = fs::file_time_type::clock::now();
  const std::string s = FormatarMarcaTempo(inicio);
  const std::string textoInicio = "Iniciado: " + FormatarDataHora(inicio);
  ValidarNomeTarefa(ANomeTarefa);
  // An empty destination would put the copies at the root of the file system.
  if (ADestino.empty()) throw EvmErro("Pasta de destino não informada");
  const std::string base = AUtilizarMarcaTempo ? ANomeTarefa + "_" + s : ANomeTarefa;
  ValidarTipoExecucao(AExecucao, AUtilizarMarcaTempo);

  TArquiveList origens;
  for (const auto& o : AOrigens) origens.Adicionar(o);
  ExecutarEventosTarefa(APre, AAndamento);
  MedirOrigens(AOrigens, AAndamento);
  TExecucaoIncremental execucao(
      AExecucao,
      {AIdentificador, ANomeTarefa, d, AArquivoHistorico, s, base + (ACompactar ? ".zip" : ""),
       inicio, ACompactar, AUtilizarMarcaTempo, ASenha},
      [&](const std::string& ATexto) { AEventos.Registrar(ATexto, EVENTLOG_WARNING_TYPE); });
  if (AAndamento) AAndamento->TipoExecucao = EscreverTipoExecucao(execucao.Tipo());

  std::string alvo, verificacao;
  TAvisosCopia avisos;
  TRegistroCopia copiados(AOpcoes.Conteudo);  // CRCs only for a check of contents
  if (ACompactar) {
    verificacao = CopiarCompactado(origens, d, ANomeTarefa, base + ".zip", ASenha, AEventos,
                                   AOpcoes, avisos, AAndamento, execucao);
    // Whole at the end, whatever was read twice or left out on the way.
    if (AAndamento) {
      AAndamento->ArquivosFeitos = AAndamento->ArquivosTotal.load();
      AAndamento->BytesFeitos = AAndamento->BytesTotal.load();
    }
    alvo = d + base + ".zip";
  } else if (AUtilizarMarcaTempo) {
    // Filled under a hidden name and renamed when complete: a run that fails
    // half-way leaves no folder that rotation would count as a copy.
    LimparPastasParciais(d, ANomeTarefa);
    const std::string parcial = d + "." + base + SUFIXO_PARCIAL;
    std::error_code erro;
    TManifestoPasta manifesto(execucao.Selecao());
    try {
      CopiarPasta(origens, d, parcial + "/", AAndamento, avisos, copiados, &manifesto);
      VerificarCancelamento(CancelamentoDe(AAndamento));
    } catch (const ETarefaCancelada&) {
      fs::remove_all(parcial, erro);
      throw;
    }
    // Last, durable, before the copy takes its name.
    manifesto.Gravar(parcial + "/", copiados);
    verificacao = VerificarPasta(AOrigens, parcial + "/", d, base, AOpcoes, inicioArquivos,
                                 copiados, &execucao);
    fs::rename(parcial, d + base, erro);
    if (erro) throw ErroSistema(erro.value(), d + base);
    SincronizarDiretorio(d);
    alvo = d + base + "/";
    // Files an earlier copy holds were not copied, but are done.
    if (AAndamento && execucao.Tipo() != TTipoExecucao::Completa) {
      AAndamento->ArquivosFeitos = AAndamento->ArquivosTotal.load();
      AAndamento->BytesFeitos = AAndamento->BytesTotal.load();
    }
    const std::string falha = execucao.GuardarIndice(base);
    if (!falha.empty()) AEventos.Registrar(falha, EVENTLOG_WARNING_TYPE);
  } else {
    alvo = d + base + "/";
    CopiarPasta(origens, d, alvo, AAndamento, avisos, copiados);
    VerificarCancelamento(CancelamentoDe(AAndamento));
    verificacao = VerificarPasta(AOrigens, alvo, d, base, AOpcoes, inicioArquivos, copiados);
  }
  auto pontos = PodarCopias(d, ANomeTarefa, ACompactar, ASenha, ARetencao, alvo,
                            std::bind_front(&TEventosTarefa::Registrar, &AEventos));
  std::string registro = fs::path(alvo).lexically_normal().string();
  if (registro.size() > 1 && registro.back() == '/') registro.pop_back();
  // What was left out is told before anything else of the finished run,
  // and recorded with the backup: it is made, but not of everything.
  if (!avisos.Vazio()) {
    AEventos.Registrar(avisos.Texto(), EVENTLOG_WARNING_TYPE);
    if (AAndamento) AAndamento->Avisos = avisos.Texto();
  }
  const std::string entrada =
      TvmUtil::GerarHistorico(AIdentificador, registro, AArquivoHistorico, verificacao,
                              avisos.Vazio() ? "" : avisos.Resumo());
  const std::string atraso = AAndamento ? AAndamento->Atraso : std::string();
  if (!atraso.empty()) TvmUtil::AnotarHistorico(entrada, "atraso", atraso, AArquivoHistorico);
  TvmUtil::AnotarHistorico(entrada, "tipo_execucao", EscreverTipoExecucao(execucao.Tipo()),
                           AArquivoHistorico);
  if (ARemoto.Destino.Ativo())
    EnviarRemoto(ARemoto, ACompactar, alvo, ANomeTarefa, {ARetencao, std::move(pontos)}, entrada,
                 AArquivoHistorico, AAndamento);
  AEventos.Registrar(
      std::string("Backup executado ") + (avisos.Vazio() ? "com sucesso" : "com avisos") + ", " +
          textoInicio + ", Finalizado: " + FormatarDataHora(ARelogio.Agora()) +
          ", Verificado: " + verificacao + (atraso.empty() ? std::string() : ", Atraso: " + atraso),
      EVENTLOG_INFORMATION_TYPE);
  return true;
}

}  // namespace

bool ExecutarBackupArquivos(const std::string& AIdentificador, const std::string& ANomeTarefa,
                            const std::string& AOrigens, const std::string& ADestino,
                            bool ACompactar, const TSenhaZip& ASenha, TRegraRetencao ARetencao,
                            const std::string& AEventosPreBackup,
                            const std::string& AEventosPosBackup, bool AUtilizarMarcaTempo,
                            const TRelogio& ARelogio, const std::string& AArquivoHistorico,
                            const TOpcoesVerificacao& AVerificacao, const TRemotoArquivos& ARemoto,
                            TAndamento* AAndamento, const TExecucaoArquivo& AExecucao) {
  const auto origens = LerListaTexto(AOrigens);
  const auto pre = LerListaTexto(AEventosPreBackup);
  const auto pos = LerListaTexto(AEventosPosBackup);
  const TEventosTarefa eventos(AIdentificador, ANomeTarefa);
  bool resultado = false;
  try {
    resultado = ExecutarCopia(AIdentificador, AArquivoHistorico, ANomeTarefa, origens, ADestino,
                              ACompactar, ASenha, ARetencao, pre, AUtilizarMarcaTempo, ARelogio,
                              eventos, AVerificacao, ARemoto, AAndamento, AExecucao);
  } catch (const ETarefaCancelada& e) {
    if (AAndamento) AAndamento->Erro = e.what();
    eventos.Registrar("Backup cancelado a pedido", EVENTLOG_WARNING_TYPE);
  } catch (const std::bad_alloc&) {
    const std::string texto = "Memória insuficiente no backup de arquivos para " + ADestino;
    if (AAndamento) AAndamento->Erro = texto;
    eventos.Registrar(texto, EVENTLOG_ERROR_TYPE);
  } catch (const std::exception& e) {
    if (AAndamento)
      AAndamento->Erro = *e.what() ? e.what() : "Erro desconhecido no backup de arquivos";
    eventos.Registrar(e.what(), EVENTLOG_ERROR_TYPE);
  } catch (...) {
    if (AAndamento) AAndamento->Erro = "Erro desconhecido no backup de arquivos";
    eventos.Registrar("Erro desconhecido no backup de arquivos", EVENTLOG_ERROR_TYPE);
  }
  // Last in every case: a service the pre-backup events stopped is started
  // again, after a cancel too; a cancel that comes while they run ends the
  // running command.
  const bool cancelada = AAndamento && AAndamento->Cancelamento.Cancelado();
  try {
    ExecutarEventosTarefa(pos, AAndamento, !cancelada);
  } catch (const ETarefaCancelada& e) {
    AAndamento->Erro = e.what();
    eventos.Registrar("Eventos pós-backup cancelados a pedido", EVENTLOG_WARNING_TYPE);
  }
  return resultado;
}

}  // namespace velmarith
