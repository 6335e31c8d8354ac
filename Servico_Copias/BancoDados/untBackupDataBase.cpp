#include "BancoDados/untBackupDataBase.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>

#include "BancoDados/ConexaoMySQL.h"
#include "BancoDados/EscritorDump.h"
#include "BancoDados/EscritorLinhas.h"
#include "BancoDados/LeituraFaixas.h"
#include "BancoDados/NomesBackup.h"
#include "BancoDados/NomesSQL.h"
#include "BancoDados/RestauracaoTeste.h"
#include "BancoDados/RotacaoCopias.h"
#include "BancoDados/VerificacaoDump.h"
#include "Comum/untUtil.h"
#include "Eventos/System.Logger.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Erros.h"
#include "Remoto/CopiaExterna.h"
#include "Zip/VerificacaoZip.h"
#include "Zip/ZipEmFluxo.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

const char* const SUFIXO_PARCIAL = ".parcial";

// Hidden partial copies of this task in its destination, left by a run that
// died while copying: only names this job makes, never other files.
void LimparParciais(const TNomesBackup& ANomes, const std::string& ADataBase) {
  std::error_code erro;
  for (fs::directory_iterator it(ANomes.Destino, erro), fim; !erro && it != fim;
       it.increment(erro)) {
    const std::string nome = it->path().filename().string();
    const size_t sufixo = nome.size() - std::min(nome.size(), std::string(SUFIXO_PARCIAL).size());
    if (nome.size() < 2 || nome[0] != '.' ||
        nome.compare(sufixo, std::string::npos, SUFIXO_PARCIAL))
      continue;
    std::error_code e;
    if (it->is_regular_file(e) &&
        CopiaDaTarefa(nome.substr(1, sufixo - 1), ANomes.NomeBase, ADataBase, ANomes.Extensao))
      fs::remove(it->path(), e);
  }
}

}  // namespace

TPastaTrabalhos::TPastaTrabalhos(const std::string& ANome, const std::string& ASecao,
                                 const std::string& ANomeTarefa) {
  const std::string base = TvmUtil::BuscarDiretorioTemporario();
  std::string nome = ANome;
  while (!nome.empty() && nome.back() == '/') nome.pop_back();
  FCaminho = plataforma::PastaPrivada(base, nome, FAlternativa);
  if (FAlternativa)
    RegistrarEventoTarefa("A pasta temporária " + base + nome +
                              " não é privada deste serviço; usada em seu lugar: " + FCaminho,
                          "Velmarith", EVENTLOG_WARNING_TYPE, ASecao, ANomeTarefa);
}

TPastaTrabalhos::~TPastaTrabalhos() {
  std::error_code erro;
  if (FAlternativa) fs::remove_all(FCaminho, erro);
}

void LimparPastasTrabalho(const std::string& ANome) {
  const std::string base = TvmUtil::BuscarDiretorioTemporario();
  bool alternativa = false;
  std::string nome = ANome;
  while (!nome.empty() && nome.back() == '/') nome.pop_back();
  std::error_code erro;
  if (!fs::exists(fs::symlink_status(base + nome, erro))) return;
  const std::string pasta = plataforma::PastaPrivada(base, nome, alternativa);
  if (alternativa) {
    fs::remove_all(pasta, erro);  // not ours: nothing in it is touched
    return;
  }
  for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
    std::error_code e;
    if (!it->is_directory(e) || it->is_symlink(e)) continue;
    // A folder whose lock is held belongs to a job still running (another
    // service on other task files): it stays.
    try {
      plataforma::TBloqueioArquivo trava(it->path().string() + "/", true);
      fs::remove_all(it->path(), e);
    } catch (const EOSError&) {
    }
  }
}

TvmBackupDataBase::TvmBackupDataBase(const TRelogio& ARelogio,
                                     std::shared_ptr<TControleTarefas> AControle)
    : FPastaTemporaria("backup_mysql_database/"),
      FRelogio(ARelogio),
      FControle(std::move(AControle)) {}

void TvmBackupDataBase::Executar(const std::string& ANomeBackup, const std::string& AServer,
                                 const std::string& AUser, const std::string& APassword,
                                 const std::string& ADataBase, int APort,
                                 const std::string& ADestino, bool ACompactar,
                                 const TSenhaZip& ASenha, int AManterNumeroCopias,
                                 const std::string& AIdentificador, bool AUtilizarMarcaTempo) {
  VerificarInterrupcao();
  const TPastaTrabalhos pastaTrabalhos(FPastaTemporaria, AIdentificador, ANomeBackup);
  TNomesBackup nomes =
      FormarNomes(ANomeBackup, ADataBase, ADestino, ACompactar, AUtilizarMarcaTempo, AIdentificador,
                  pastaTrabalhos.Caminho(), FRelogio.Agora());
  // The task's own folder inside is made by and for the service alone, or
  // the job refuses it.
  plataforma::GarantirPastaPrivada(pastaTrabalhos.Caminho(),
                                   nomes.PastaTrabalho.substr(pastaTrabalhos.Caminho().size()));
  // One run of a task at a time; a run that finds the previous one still
  // going (a dump longer than a day) is reported, not queued behind it.
  std::optional<plataforma::TBloqueioArquivo> trava;
  try {
    trava.emplace(nomes.ArquivoSql, true);
  } catch (const EOSError& erro) {
    if (erro.Codigo() != EWOULDBLOCK) throw;
    throw EvmErro("O backup anterior desta tarefa ainda está em execução");
  }
  TvmUtil::DeletarArquivosDiretorio(nomes.PastaTrabalho);

  try {
    GerarEEntregar(nomes, AServer, AUser, APassword, ADataBase, APort, ASenha, ACompactar,
                   AManterNumeroCopias, AIdentificador, ANomeBackup);
  } catch (const ETarefaCancelada&) {
    // Nothing of a cancelled run stays in the work folder.
    std::error_code erro;
    fs::remove(nomes.ArquivoSql, erro);
    fs::remove(nomes.ArquivoZip, erro);
    throw;
  }
}

void TvmBackupDataBase::GerarEEntregar(const TNomesBackup& ANomes, const std::string& AServer,
                                       const std::string& AUser, const std::string& APassword,
                                       const std::string& ADataBase, int APort,
                                       const TSenhaZip& ASenha, bool ACompactar,
                                       int AManterNumeroCopias, const std::string& AIdentificador,
                                       const std::string& ANomeBackup) {
  GerarDump(ANomes, {AServer, AUser, APassword, ADataBase, APort}, ACompactar ? &ASenha : nullptr,
            AIdentificador, ANomeBackup);
  RemoverRascunhos({AServer, AUser, APassword, "", APort}, AIdentificador, ANomeBackup);
  FFalhaRestauracaoTeste.clear();
  if (TestarRestauracao) {
    try {
      TestarRestauracaoDump(
          {AServer, AUser, APassword, "", APort}, ANomes.ArquivoSql, FContagens,
          [this] { return Interrompida(); }, MarcaRascunho(AIdentificador));
    } catch (const std::exception& e) {
      if (std::string_view(e.what()) == MENSAGEM_INTERROMPIDO) throw;
      VerificarInterrupcao();
      FFalhaRestauracaoTeste = e.what();
    }
  }
  if (Andamento) Andamento->DefinirEtapa("copiando para o destino e conferindo");
  const std::string entrada =
      Entregar(ANomes, ADataBase, ASenha, AManterNumeroCopias, AIdentificador);
  // Once delivered, no copy of the data stays in the temporary folder; a dump
  // that could not be delivered stays for the administrator until the next
  // run or start.
  std::error_code erro;
  fs::remove(ANomes.ArquivoSql, erro);
  fs::remove(ANomes.ArquivoZip, erro);
  if (Remoto.Ativo()) {
    if (Andamento) Andamento->DefinirEtapa("enviando a cópia externa");
    EnviarRemoto(ANomes, ADataBase, AManterNumeroCopias, entrada);
  }
  if (Andamento) Andamento->DefinirEtapa({});
}

// A test restore of this task that was killed (the service with it) left
// its scratch database, a full copy of the data: dropped once the server has
// answered for the dump (an unreachable one costs no second wait), before a
// new test restore, and said.
void TvmBackupDataBase::RemoverRascunhos(const TParametrosConexao& AServidor,
                                         const std::string& AIdentificador,
                                         const std::string& ANomeBackup) {
  try {
    for (const auto& banco : RemoverRascunhosDeixados(AServidor, MarcaRascunho(AIdentificador)))
      RegistrarEventoTarefa("Removido o banco de dados " + banco +
                                ", deixado por uma restauração de teste interrompida desta tarefa",
                            "Velmarith", EVENTLOG_WARNING_TYPE, AIdentificador, ANomeBackup);
  } catch (const std::exception& e) {
    RegistrarEventoTarefa(
        std::string("Não foi possível remover bancos de restaurações de teste interrompidas: ") +
            e.what(),
        "Velmarith", EVENTLOG_WARNING_TYPE, AIdentificador, ANomeBackup);
  }
}

// The local copy is placed and recorded before this: a failed upload fails
// the run but costs no local copy.
void TvmBackupDataBase::EnviarRemoto(const TNomesBackup& ANomes, const std::string& ADataBase,
                                     int AManterNumeroCopias, const std::string& AEntrada) {
  TOpcoesEnvio opcoes = OpcoesRemoto;
  opcoes.Interromper = [this] { return Interrompida(); };
  if (Andamento) {
    Andamento->RemotoTentado = true;
    Andamento->RemotoDestino = DescreverDestinoRemoto(Remoto);
  }
  try {
    const std::string local = EnviarCopiaExterna(
        Remoto, ANomes.ArquivoFinal, TRegraRetencao(AManterNumeroCopias, Retencao),
        [&](const std::string& ANome) {
          return CopiaDaTarefa(ANome, ANomes.NomeBase, ADataBase, ANomes.Extensao);
        },
        opcoes);
    if (Andamento) Andamento->RemotoDestino = local;
    if (!AEntrada.empty())
      TvmUtil::AnotarHistorico(AEntrada, "destino_remoto", local, ArquivoHistorico);
  } catch (const std::exception& erro) {
    VerificarInterrupcao();  // a cancel is no failure of the upload
    if (Andamento) Andamento->RemotoErro = *erro.what() ? erro.what() : "erro desconhecido";
    throw EvmErro(MensagemFalhaRemota(erro.what()));
  }
}

// Large tables are read on two connections sharing one snapshot; when the
// snapshot cannot be shared the dump reads on one, as it always could, and
// the run's log says why.
void TvmBackupDataBase::GerarDump(const TNomesBackup& ANomes, const TParametrosConexao& AServidor,
                                  const TSenhaZip* ASenha, const std::string& AIdentificador,
                                  const std::string& ANomeBackup) {
  TConexaoMySQL conexao(AServidor);
  TEscritorDump::PrepararSessao(conexao);
  std::string motivo;
  std::unique_ptr<TConexaoMySQL> segunda =
      IniciarInstantaneoCompartilhado(conexao, AServidor, motivo);
  if (!segunda)
    RegistrarEventoTarefa("Dump lido por uma só conexão (sem leitura paralela): " + motivo,
                          "Velmarith", EVENTLOG_INFORMATION_TYPE, AIdentificador, ANomeBackup);
  try {
    EscreverArquivo(conexao, segunda.get(), ANomes, AServidor.DataBase, ASenha);
  } catch (...) {
    // The connection may be gone (that may be the failure); the error that
    // matters is the first one.
    try {
      FinalizarTransacao(conexao);
    } catch (...) {
    }
    // A dump cut short must not pass for a backup.
    std::error_code erro;
    fs::remove(ANomes.ArquivoSql, erro);
    throw;
  }
  FinalizarTransacao(conexao);
}

// The archive, when the dump is zipped, is made while the dump is written:
// every line goes to it too, and its pieces are deflated on every core
// meanwhile.
void TvmBackupDataBase::EscreverArquivo(TConexaoMySQL& AConexao, TConexaoMySQL* ASegunda,
                                        const TNomesBackup& ANomes, const std::string& ADataBase,
                                        const TSenhaZip* ASenha) {
  std::optional<TZipEmFluxo> zip;
  if (ASenha) zip.emplace(ANomes.ArquivoZip, ANomes.NomeDump, *ASenha, std::time(nullptr), 0600);
  TEscritorLinhas escritor(ANomes.ArquivoSql, [&](const char* ADados, size_t ATamanho) {
    if (zip) zip->Acrescentar(ADados, ATamanho);
  });
  if (Andamento) Andamento->DefinirEtapa(zip ? "gerando e compactando o dump" : "gerando o dump");
  // Between tables and every few thousand rows: the dump's size so far.
  TEscritorDump dump(AConexao, escritor, [this, &escritor] {
    if (Andamento) Andamento->BytesFeitos = escritor.Escritos();
    VerificarInterrupcao();
  });
  dump.UsarSegundaConexao(ASegunda);
  escritor.EscreverLinha("-- MySQL Administrator dump 1.4");
  escritor.EscreverLinha("CREATE DATABASE IF NOT EXISTS " + NomeSql(ADataBase) + ";");
  escritor.EscreverLinha("USE " + NomeSql(ADataBase) + ";");
  dump.EscreverBanco();
  GravarRotinas(AConexao, escritor);
  dump.EscreverViews();
  escritor.EscreverLinha(LINHA_FIM_DUMP);
  escritor.Fechar();
  if (zip) zip->Fechar();
  FContagens = dump.Contagens();
}

std::string TvmBackupDataBase::Verificar(const std::string& ACopia, const TNomesBackup& ANomes,
                                         const TSenhaZip& ASenha) const {
  if (AntesDeVerificar) AntesDeVerificar(ACopia);
  VerificarInterrupcao();
  std::string verificado;
  if (ANomes.Extensao != ".zip") {
    VerificarFimDump(LerCaudaArquivo(ACopia, TAMANHO_CAUDA_DUMP), ANomes.NomeFinal);
    verificado = "fim do dump conferido";
  } else {
    const TVerificacaoZip zip = VerificarZip(ACopia, ASenha, ANomes.NomeDump, TAMANHO_CAUDA_DUMP);
    VerificarFimDump(zip.Final, ANomes.NomeFinal);
    verificado = "ZIP lido por inteiro, CRC de " + std::to_string(zip.Entradas) +
                 " entrada(s) conferido; fim do dump conferido";
  }
  if (!FFalhaRestauracaoTeste.empty()) throw EvmErro(FFalhaRestauracaoTeste);
  if (TestarRestauracao)
    verificado += "; restauração de teste com " + std::to_string(FContagens.size()) +
                  " tabela(s) conferida(s)";
  return verificado;
}

// A copy that failed verification stays beside the good ones under a name
// that says so, which rotation never takes for a copy of the task.
void TvmBackupDataBase::GuardarReprovada(const std::string& ATemporario,
                                         const TNomesBackup& ANomes) {
  const std::string& final = ANomes.NomeFinal;
  const std::string nome =
      final.substr(0, final.size() - ANomes.Extensao.size()) + SUFIXO_REPROVADA + ANomes.Extensao;
  std::error_code erro;
  fs::rename(ATemporario, ANomes.Destino + nome, erro);
  if (erro) fs::remove(ATemporario, erro);
}

// The new copy is written under a hidden temporary name and renamed once it
// is complete and on disk, so the destination never holds a partial copy
// under a backup's name; older copies are pruned only after that, so a
// failed copy never costs a good one. A copy of the same name that pruning
// would have removed (time stamps off, keep 1) is replaced by the rename.
std::string TvmBackupDataBase::Entregar(const TNomesBackup& ANomes, const std::string& ADataBase,
                                        const TSenhaZip& ASenha, int AManterNumeroCopias,
                                        const std::string& AIdentificador) {
  std::error_code erro;
  // Folders made for the copies are the service's alone, as the copies are.
  if (ANomes.Destino != "/") plataforma::CriarPastasPrivadas(ANomes.Destino);
  if (ANomes.Destino == "/" || !fs::is_directory(ANomes.Destino, erro))
    throw EvmErro("Diretorio informado nao existe");
  LimparParciais(ANomes, ADataBase);
  VerificarInterrupcao();
  bool substituir = fs::exists(ANomes.ArquivoFinal, erro);
  if (substituir && !SubstituiCopiaAnterior(ANomes.Destino, ANomes.NomeBase, ADataBase,
                                            ANomes.Extensao, ANomes.NomeFinal, AManterNumeroCopias))
    throw EInOutError("The specified file already exists");

  std::string temporario = ANomes.Destino + "." + ANomes.NomeFinal + ".parcial";
  fs::remove(temporario, erro);
  std::string verificacao;
  try {
    plataforma::CopiarArquivoDuravel(ANomes.Saida, temporario);
    // The copy in the destination is what a restore will read: it is the
    // one read back, before it takes the backup's name.
    try {
      verificacao = Verificar(temporario, ANomes, ASenha);
    } catch (const ETarefaCancelada&) {
      throw;
    } catch (const std::exception& e) {
      if (std::string_view(e.what()) == MENSAGEM_INTERROMPIDO) throw;
      GuardarReprovada(temporario, ANomes);
      throw;
    }
    VerificarInterrupcao();
    if (substituir)
      plataforma::RenomearSubstituindo(temporario, ANomes.ArquivoFinal);
    else
      plataforma::RenomearSemSubstituir(temporario, ANomes.ArquivoFinal);
  } catch (...) {
    fs::remove(temporario, erro);
    throw;
  }
  std::string entrada;
  if (!AIdentificador.empty())
    entrada =
        TvmUtil::GerarHistorico(AIdentificador, ANomes.ArquivoFinal, ArquivoHistorico, verificacao);
  RodarCopias(ANomes.Destino, ANomes.NomeBase, ADataBase, ANomes.Extensao, ANomes.NomeFinal,
              AManterNumeroCopias, Retencao);
  return entrada;
}

void TvmBackupDataBase::FinalizarTransacao(TConexaoMySQL& AConexao) {
  AConexao.Executar("COMMIT;");
}

void TvmBackupDataBase::VerificarInterrupcao() const {
  if (FControle && FControle->InterrupcaoSolicitada()) throw EvmErro(MENSAGEM_INTERROMPIDO);
  VerificarCancelamento(Cancelamento.get());
}

bool TvmBackupDataBase::Interrompida() const {
  return (FControle && FControle->InterrupcaoSolicitada()) ||
         (Cancelamento && Cancelamento->Cancelado());
}

}  // namespace velmarith
