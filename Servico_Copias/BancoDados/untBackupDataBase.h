#pragma once
// One backup of a MySQL/MariaDB database: the dump into an SQL file in the
// task's work folder, the stored routines and triggers, the optional ZIP
// archive, the copy into the destination, the pruning of older copies and
// the history entry. Every failure leaves Executar as an exception.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Comum/Cancelamento.h"
#include "Comum/DataHora.h"
#include "Comum/RetencaoCopias.h"
#include "Estado/Andamento.h"
#include "Execucao/ControleTarefas.h"
#include "Remoto/ClienteRemoto.h"
#include "Remoto/DestinoRemoto.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

class TConexaoMySQL;
struct TParametrosConexao;
class TEscritorLinhas;
struct TNomesBackup;

// The folder under the system's temporary folder that holds the tasks' work
// folders, ANome ("backup_mysql_database/"): the service's alone. One that
// another user made or that others may write to is never used: a fresh
// private folder stands in for this run (a warning in the system log naming
// the task) and goes with it.
class TPastaTrabalhos {
 public:
  TPastaTrabalhos(const std::string& ANome, const std::string& ASecao,
                  const std::string& ANomeTarefa);
  ~TPastaTrabalhos();
  TPastaTrabalhos(const TPastaTrabalhos&) = delete;
  TPastaTrabalhos& operator=(const TPastaTrabalhos&) = delete;
  const std::string& Caminho() const { return FCaminho; }  // ends with "/"

 private:
  std::string FCaminho;
  bool FAlternativa = false;
};

// At start: removes the work folders a stopped or killed service left under
// ANome, except those a running job holds.
void LimparPastasTrabalho(const std::string& ANome = "backup_mysql_database/");

// The delimiter a routine's text is written between: ";;", else "$$", else
// "$$1$$", "$$2$$", ..., the first that does not occur in ATexto.
std::string DelimitadorPara(std::string_view ATexto);

class TvmBackupDataBase {
 public:
  // ARelogio gives the time stamp of the names; AControle, when given, is
  // polled between tables, every few thousand rows and before the copy
  // reaches its final name: a stop request ends the run with
  // MENSAGEM_INTERROMPIDO and leaves nothing at the destination.
  explicit TvmBackupDataBase(const TRelogio& ARelogio = TRelogioSistema::Instancia(),
                             std::shared_ptr<TControleTarefas> AControle = nullptr);

  void Executar(const std::string& ANomeBackup, const std::string& AServer,
                const std::string& AUser, const std::string& APassword,
                const std::string& ADataBase, int APort, const std::string& ADestino,
                bool ACompactar, const TSenhaZip& ASenha, int AManterNumeroCopias,
                const std::string& AIdentificador, bool AUtilizarMarcaTempo);

  // "backup_mysql_database/": under the system's temporary folder, the
  // folder that holds the tasks' work folders.
  const std::string& PastaTemporaria() const { return FPastaTemporaria; }

  // The history file; empty: history.ini beside the executable.
  std::string ArquivoHistorico;
  // After the dump, restore it into a scratch database and compare every
  // table's row count; a difference fails the run, and the copy is kept
  // under the name of a copy that failed verification.
  bool TestarRestauracao = false;
  // Where the copy goes after it is placed and recorded; none by default.
  TDestinoRemoto Remoto;
  // Retention by age: when active, it prunes the time-stamped copies, local
  // and off-site, instead of the keep count.
  TRetencaoIdade Retencao;
  // Attempts and waits of the upload (a stop request always cuts it short).
  TOpcoesEnvio OpcoesRemoto;
  // When given (it must outlive Executar): the dump's bytes written, then
  // the archive's progress over the dump, and the off-site copy's outcome.
  TAndamento* Andamento = nullptr;
  // This run's cancel request, checked where a stop request is; a cancel
  // ends the run with ETarefaCancelada, leaves no file under a final or
  // partial name, empties the work folder and writes no history entry. A
  // cancel during the upload leaves the local copy placed and recorded
  // before it. May be left empty.
  std::shared_ptr<const TCancelamento> Cancelamento;

  // Called with the copy in the destination, once it is written and before
  // it is read back for verification (tests damage it here).
  std::function<void(const std::string& ACopia)> AntesDeVerificar;

 private:
  // The dump, its test restore, archive, delivery and upload.
  void GerarEEntregar(const TNomesBackup& ANomes, const std::string& AServer,
                      const std::string& AUser, const std::string& APassword,
                      const std::string& ADataBase, int APort, const TSenhaZip& ASenha,
                      bool ACompactar, int AManterNumeroCopias, const std::string& AIdentificador,
                      const std::string& ANomeBackup);
  // ASenha (when the dump is to be zipped): the archive is made while the
  // dump is written.
  void GerarDump(const TNomesBackup& ANomes, const TParametrosConexao& AServidor,
                 const TSenhaZip* ASenha, const std::string& AIdentificador,
                 const std::string& ANomeBackup);
  // ASegunda, when given, shares AConexao's snapshot (see TEscritorDump).
  void EscreverArquivo(TConexaoMySQL& AConexao, TConexaoMySQL* ASegunda, const TNomesBackup& ANomes,
                       const std::string& ADataBase, const TSenhaZip* ASenha);
  // Returns the history entry written (empty without AIdentificador).
  std::string Entregar(const TNomesBackup& ANomes, const std::string& ADataBase,
                       const TSenhaZip& ASenha, int AManterNumeroCopias,
                       const std::string& AIdentificador);
  // Reads the copy back; says what was verified, or raises.
  std::string Verificar(const std::string& ACopia, const TNomesBackup& ANomes,
                        const TSenhaZip& ASenha) const;
  static void GuardarReprovada(const std::string& ATemporario, const TNomesBackup& ANomes);
  void RemoverRascunhos(const TParametrosConexao& AServidor, const std::string& AIdentificador,
                        const std::string& ANomeBackup);
  void EnviarRemoto(const TNomesBackup& ANomes, const std::string& ADataBase,
                    int AManterNumeroCopias, const std::string& AEntrada);

  void FinalizarTransacao(TConexaoMySQL& AConexao);
  void GravarRotinas(TConexaoMySQL& AConexao, TEscritorLinhas& AEscritor);
  void VerificarInterrupcao() const;
  bool Interrompida() const;

  std::string FPastaTemporaria;
  const TRelogio& FRelogio;
  std::shared_ptr<TControleTarefas> FControle;
  std::vector<std::pair<std::string, uint64_t>> FContagens;  // rows per table in the dump
  // Why this run's test restore failed, or empty. It is raised by the
  // read-back of the delivered copy, so the copy is kept under the failed
  // name like any other that fails.
  std::string FFalhaRestauracaoTeste;
};

}  // namespace velmarith
