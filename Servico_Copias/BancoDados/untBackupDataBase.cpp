#include "untBackupDataBase.h"

#include <cerrno>
#include <filesystem>
#include <optional>

#include "ConexaoMySQL.h"
#include "Erros.h"
#include "EscritorDump.h"
#include "EscritorLinhas.h"
#include "EscritorZip.h"
#include "NomesBackup.h"
#include "NomesSQL.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/ArquivosBackup.h"
#include "RotacaoCopias.h"
#include "untUtil.h"

namespace velmarith {

namespace fs = std::filesystem;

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
  const std::string temporario = TvmUtil::BuscarDiretorioTemporario();
  TNomesBackup nomes =
      FormarNomes(ANomeBackup, ADataBase, ADestino, ACompactar, AUtilizarMarcaTempo, AIdentificador,
                  temporario + FPastaTemporaria, FRelogio.Agora());
  // The work folders lie in a directory every user may write to: each level
  // is made by and for the service alone, or the job refuses it.
  plataforma::GarantirPastaPrivada(temporario, nomes.PastaTrabalho.substr(temporario.size()));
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

  GerarDump(nomes, AServer, AUser, APassword, ADataBase, APort);
  if (ACompactar) Compactar(nomes, ASenha);
  Entregar(nomes, ADataBase, AManterNumeroCopias, AIdentificador);
}

void TvmBackupDataBase::GerarDump(const TNomesBackup& ANomes, const std::string& AServer,
                                  const std::string& AUser, const std::string& APassword,
                                  const std::string& ADataBase, int APort) {
  TConexaoMySQL conexao({AServer, AUser, APassword, ADataBase, APort});
  TEscritorDump::PrepararSessao(conexao);
  IniciarTransacao(conexao);
  try {
    EscreverArquivo(conexao, ANomes, ADataBase);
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

void TvmBackupDataBase::EscreverArquivo(TConexaoMySQL& AConexao, const TNomesBackup& ANomes,
                                        const std::string& ADataBase) {
  TEscritorLinhas escritor(ANomes.ArquivoSql);
  TEscritorDump dump(AConexao, escritor, [this] { VerificarInterrupcao(); });
  escritor.EscreverLinha("-- MySQL Administrator dump 1.4");
  escritor.EscreverLinha("CREATE DATABASE IF NOT EXISTS " + NomeSql(ADataBase) + ";");
  escritor.EscreverLinha("USE " + NomeSql(ADataBase) + ";");
  dump.EscreverBanco();
  GravarRotinas(AConexao, escritor);
  dump.EscreverViews();
  escritor.Fechar();
}

void TvmBackupDataBase::Compactar(const TNomesBackup& ANomes, const TSenhaZip& ASenha) {
  VerificarInterrupcao();
  TEscritorZip zip(ANomes.ArquivoZip, ASenha);
  zip.AdicionarArquivo(ANomes.ArquivoSql, ANomes.NomeDump);
  zip.Fechar();
}

// The new copy is written under a hidden temporary name and renamed once it
// is complete and on disk, so the destination never holds a partial copy
// under a backup's name; older copies are pruned only after that, so a
// failed copy never costs a good one. A copy of the same name that pruning
// would have removed (time stamps off, keep 1) is replaced by the rename.
void TvmBackupDataBase::Entregar(const TNomesBackup& ANomes, const std::string& ADataBase,
                                 int AManterNumeroCopias, const std::string& AIdentificador) {
  std::error_code erro;
  if (ANomes.Destino != "/") fs::create_directories(ANomes.Destino, erro);
  if (ANomes.Destino == "/" || !fs::is_directory(ANomes.Destino, erro))
    throw EvmErro("Diretorio informado nao existe");
  VerificarInterrupcao();
  bool substituir = fs::exists(ANomes.ArquivoFinal, erro);
  if (substituir && !SubstituiCopiaAnterior(ANomes.Destino, ANomes.NomeBase, ADataBase,
                                            ANomes.Extensao, ANomes.NomeFinal, AManterNumeroCopias))
    throw EInOutError("The specified file already exists");

  std::string temporario = ANomes.Destino + "." + ANomes.NomeFinal + ".parcial";
  fs::remove(temporario, erro);
  try {
    plataforma::CopiarArquivoDuravel(ANomes.Saida, temporario);
    VerificarInterrupcao();
    if (substituir)
      plataforma::RenomearSubstituindo(temporario, ANomes.ArquivoFinal);
    else
      plataforma::RenomearSemSubstituir(temporario, ANomes.ArquivoFinal);
  } catch (...) {
    fs::remove(temporario, erro);
    throw;
  }
  if (!AIdentificador.empty())
    TvmUtil::GerarHistorico(AIdentificador, ANomes.ArquivoFinal, ArquivoHistorico);
  RodarCopias(ANomes.Destino, ANomes.NomeBase, ADataBase, ANomes.Extensao, ANomes.NomeFinal,
              AManterNumeroCopias);
}

void TvmBackupDataBase::IniciarTransacao(TConexaoMySQL& AConexao) {
  AConexao.Executar("START TRANSACTION WITH CONSISTENT SNAPSHOT;");
}

void TvmBackupDataBase::FinalizarTransacao(TConexaoMySQL& AConexao) {
  AConexao.Executar("COMMIT;");
}

void TvmBackupDataBase::VerificarInterrupcao() const {
  if (FControle && FControle->InterrupcaoSolicitada()) throw EvmErro(MENSAGEM_INTERROMPIDO);
}

}  // namespace velmarith
