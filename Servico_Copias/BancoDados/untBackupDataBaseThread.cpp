/*
 * Runs one database backup job on a detached thread that owns the job object. Create copies the
 * settings into a new object, and Start registers the job with Controle and hands the object to
 * the thread. Execute passes the options on to TvmBackupDataBase, runs it once and reports the
 * outcome through at most one of OnCancelada, OnException or OnDepoisExecutar.
 */
#include "BancoDados/untBackupDataBaseThread.h"

#include <exception>
#include <thread>

#include "BancoDados/untBackupDataBase.h"
#include "Plataforma/ArquivosBackup.h"

namespace velmarith {

TvmBackupDataBaseThread* TvmBackupDataBaseThread::Create(
    const std::string& AIdentificacao, const std::string& ANomeBackup, const std::string& AServer,
    const std::string& AUser, const std::string& APassword, const std::string& ADataBase, int APort,
    const std::string& ADestino, bool ACompactar, const TSenhaZip& ASenha, int AManterNumeroCopias,
    bool AUtilizarMarcaTempo) {
  auto* thread = new TvmBackupDataBaseThread();
  thread->FIdentificacao = AIdentificacao;
  thread->FNomeBackup = ANomeBackup;
  thread->FServer = AServer;
  thread->FUser = AUser;
  thread->FPassword = APassword;
  thread->FDataBase = ADataBase;
  thread->FPort = APort;
  thread->FDestino = ADestino;
  thread->FCompactar = ACompactar;
  thread->FSenha = ASenha;
  thread->FManterNumeroCopias = AManterNumeroCopias;
  thread->FUtilizarMarcaTempo = AUtilizarMarcaTempo;
  return thread;
}

void TvmBackupDataBaseThread::Start() {
  // Registered before the thread exists, so a stopping service that counts
  // its jobs right after Start already sees this one.
  auto registro = std::make_unique<TControleTarefas::TRegistro>(Controle);
  // The registration is moved into the lambda, so it lasts until the thread's function has
  // returned, after the job object has been deleted.
  std::thread([this, registro = std::move(registro)] {
    // Takes ownership of the object, so it is deleted when the thread's function ends, whichever
    // way Execute leaves.
    std::unique_ptr<TvmBackupDataBaseThread> dono(this);
    plataforma::ReduzirPrioridadeThread();
    Execute();
  }).detach();
}

void TvmBackupDataBaseThread::Execute() {
  const std::string ANomeClasse = "TvmBackupDataBaseThread";
  std::string erro;
  bool cancelada = false;
  try {
    TvmBackupDataBase backup(TRelogioSistema::Instancia(), Controle);
    backup.TestarRestauracao = TestarRestauracao;
    backup.Remoto = Remoto;
    backup.Retencao = Retencao;
    backup.Andamento = Andamento.get();
    backup.Cancelamento = Cancelamento;
    backup.Executar(FNomeBackup, FServer, FUser, FPassword, FDataBase, FPort, FDestino, FCompactar,
                    FSenha, FManterNumeroCopias, FIdentificacao, FUtilizarMarcaTempo);
  } catch (const ETarefaCancelada& e) {
    erro = e.what();
    cancelada = true;
  } catch (const std::exception& e) {
    erro = e.what();
    // An exception with empty text still counts as a failure, because the handlers below choose by
    // whether erro is empty.
    if (erro.empty()) erro = "erro desconhecido";
  } catch (...) {
    erro = "erro desconhecido";
  }
  // A handler that fails must not take the service down with it.
  try {
    // With no OnCancelada set, a cancel falls through to OnException with the cancel's text.
    if (cancelada && OnCancelada) {
      OnCancelada();
    } else if (!erro.empty()) {
      if (OnException)
        OnException(ANomeClasse, FIdentificacao + " / " + FNomeBackup + " / " + erro);
    } else if (OnDepoisExecutar) {
      OnDepoisExecutar(ANomeClasse, "Fim da execução do processo");
    }
  } catch (...) {
  }
}

}  // namespace velmarith
