#pragma once
// The thread of one database backup job. Created suspended; the creator sets
// OnException and then calls Start. The thread runs the job once and frees
// itself (it is detached and owns itself).

#include <functional>
#include <memory>
#include <string>

#include "Comum/Cancelamento.h"
#include "Comum/RetencaoCopias.h"
#include "Comum/Segredo.h"
#include "Estado/Andamento.h"
#include "Execucao/ControleTarefas.h"
#include "Remoto/DestinoRemoto.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

using TvmOnException =
    std::function<void(const std::string& ANomeClasse, const std::string& AErro)>;
using TvmOnDepoisExecutar =
    std::function<void(const std::string& ANomeClasse, const std::string& AValor)>;

class TvmBackupDataBaseThread {
 public:
  // Returns a new suspended thread object; Start hands it over to the thread,
  // which deletes it at its end.
  static TvmBackupDataBaseThread* Create(const std::string& AIdentificacao,
                                         const std::string& ANomeBackup, const std::string& AServer,
                                         const std::string& AUser, const std::string& APassword,
                                         const std::string& ADataBase, int APort,
                                         const std::string& ADestino, bool ACompactar,
                                         const TSenhaZip& ASenha, int AManterNumeroCopias,
                                         bool AUtilizarMarcaTempo);

  TvmOnException OnException;
  TvmOnDepoisExecutar OnDepoisExecutar;
  // The service's job tracker; the job registers itself for its run and
  // stops early, leaving nothing behind, when interruption is asked. May be
  // left empty (tests of the job alone).
  std::shared_ptr<TControleTarefas> Controle;
  // The task asks for a test restore of each dump.
  bool TestarRestauracao = false;
  // The task's off-site destination; none by default.
  TDestinoRemoto Remoto;
  TRetencaoIdade Retencao;  // handed to the job (see TvmBackupDataBase)
  // Progress and outcome of this run (TvmBackupDataBase::Andamento); may be empty.
  std::shared_ptr<TAndamento> Andamento;
  // This run's cancel request (may be empty). A cancelled run calls
  // OnCancelada (when set, else OnException with the cancel's text) instead
  // of OnException.
  std::shared_ptr<TCancelamento> Cancelamento;
  std::function<void()> OnCancelada;

  void Start();
  ~TvmBackupDataBaseThread() { ApagarSegredo(FPassword); }

 private:
  TvmBackupDataBaseThread() = default;
  void Execute();

  std::string FIdentificacao, FNomeBackup;
  bool FCompactar = false;
  TSenhaZip FSenha;
  std::string FServer, FUser, FPassword, FDataBase;
  int FPort = 3306;
  std::string FDestino;
  int FManterNumeroCopias = 0;
  bool FUtilizarMarcaTempo = true;
};

}  // namespace velmarith
