#pragma once
// The scheduler's seam to the two backup jobs. The service uses
// TDespachoReal; a test of the scheduler alone can record the calls instead.

#include <functional>
#include <memory>
#include <string>

#include "BancoDados/untBackupDataBaseThread.h"
#include "Comum/DataHora.h"
#include "Comum/RetencaoCopias.h"
#include "Comum/Segredo.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Estado/Andamento.h"
#include "Execucao/ControleTarefas.h"
#include "Remoto/DestinoRemoto.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

struct TTarefaArquivo {
  std::string Identificador, NomeTarefa, Origens, Destino;
  bool Compactar = false;
  TSenhaZip Senha;
  int ManterNumeroCopias = 0;
  TRetencaoIdade Retencao;  // when active, instead of the keep count
  std::string EventosPreBackup, EventosPosBackup;
  bool UtilizarMarcaTempo = true;
  bool VerificarConteudo = false;  // a folder copy is compared byte by byte
  TExecucaoArquivo Execucao;       // the kind of run (tipo_execucao and its keys)
  TDestinoRemoto Remoto;
  // Reports a failed off-site copy the way database failures are (system
  // log and mail); the job itself logs every failure too.
  std::function<void(const std::string& AErro)> OnFalhaRemota;
  // Progress and outcome of this run; may be empty.
  std::shared_ptr<TAndamento> Andamento;
};

struct TTarefaBanco {
  std::string Identificacao, NomeBackup, Server, User, Password, DataBase;
  int Port = 3306;
  std::string Destino;
  bool Compactar = false;
  TSenhaZip Senha;
  int ManterNumeroCopias = 0;
  TRetencaoIdade Retencao;  // when active, instead of the keep count
  bool UtilizarMarcaTempo = true;
  bool TestarRestauracao = false;
  TDestinoRemoto Remoto;
  // Called on the job's thread when the job ends without failure; may be empty.
  std::function<void()> AoConcluir;
  // Called on the job's thread when the run was cancelled (instead of the
  // failure handler); may be empty.
  std::function<void()> AoCancelar;
  // Progress and outcome of this run, whose cancel request the job checks;
  // may be empty.
  std::shared_ptr<TAndamento> Andamento;

  ~TTarefaBanco() { ApagarSegredo(Password); }
};

class TDespachoTarefas {
 public:
  virtual ~TDespachoTarefas() = default;
  // Runs the file job to its end on the calling thread.
  virtual void ExecutarArquivos(const TTarefaArquivo& ATarefa) = 0;
  // Starts the database job on a thread of its own and returns at once.
  virtual void IniciarBanco(const TTarefaBanco& ATarefa, TvmOnException AOnException) = 0;
};

class TDespachoReal final : public TDespachoTarefas {
 public:
  TDespachoReal(std::shared_ptr<TControleTarefas> AControle, const TRelogio& ARelogio)
      : FControle(std::move(AControle)), FRelogio(ARelogio) {}
  void ExecutarArquivos(const TTarefaArquivo& ATarefa) override;
  void IniciarBanco(const TTarefaBanco& ATarefa, TvmOnException AOnException) override;

 private:
  std::shared_ptr<TControleTarefas> FControle;
  const TRelogio& FRelogio;
};

}  // namespace velmarith
