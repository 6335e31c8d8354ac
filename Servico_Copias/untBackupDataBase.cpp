#include "untBackupDataBase.h"

#include <filesystem>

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
                                 const std::string& ASenha, int AManterNumeroCopias,
                                 const std::string& AIdentificador, bool AUtilizarMarcaTempo) {
  VerificarInterrupcao();
  TNomesBackup nomes =
      FormarNomes(ANomeBackup, ADataBase, ADestino, ACompactar, AUtilizarMarcaTempo, AIdentificador,
                  TvmUtil::BuscarDiretorioTemporario() + FPastaTemporaria, FRelogio.Agora());
  std::error_code erro;
  fs::create_directories(nomes.PastaTrabalho, erro);
  if (erro) throw ErroSistema(erro.value());
  // A second run of the same task waits here for the first to end.
  plataforma::TBloqueioArquivo trava(nomes.ArquivoSql);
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

void TvmBackupDataBase::Compactar(const TNomesBackup& ANomes, const std::string& ASenha) {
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
