/*
 * Hands a file job to the backup routine on the calling thread, or builds, configures and starts a
 * database job thread.
 */
#include "Execucao/DespachoTarefas.h"

#include "Arquivos/BackupArquivos.h"

namespace velmarith {

void TDespachoReal::ExecutarArquivos(const TTarefaArquivo& T) {
  // The off-site part carries the remote destination and the failure report, with the middle field
  // value-initialized.
  TRemotoArquivos remoto{T.Remoto, {}, T.OnFalhaRemota};
  ExecutarBackupArquivos(T.Identificador, T.NomeTarefa, T.Origens, T.Destino, T.Compactar, T.Senha,
                         {T.ManterNumeroCopias, T.Retencao}, T.EventosPreBackup, T.EventosPosBackup,
                         T.UtilizarMarcaTempo, FRelogio, {}, {T.VerificarConteudo, {}}, remoto,
                         T.Andamento.get(), T.Execucao);
}

void TDespachoReal::IniciarBanco(const TTarefaBanco& T, TvmOnException AOnException) {
  // Created suspended: the handler is in place before any code of the job runs.
  TvmBackupDataBaseThread* thread = TvmBackupDataBaseThread::Create(
      T.Identificacao, T.NomeBackup, T.Server, T.User, T.Password, T.DataBase, T.Port, T.Destino,
      T.Compactar, T.Senha, T.ManterNumeroCopias, T.UtilizarMarcaTempo);
  thread->OnException = std::move(AOnException);
  if (T.AoConcluir)
    thread->OnDepoisExecutar = [fim = T.AoConcluir](const std::string&, const std::string&) {
      fim();
    };
  thread->Controle = FControle;
  thread->TestarRestauracao = T.TestarRestauracao;
  thread->Remoto = T.Remoto;
  thread->Retencao = T.Retencao;
  thread->Andamento = T.Andamento;
  if (T.Andamento)
    thread->Cancelamento = std::shared_ptr<TCancelamento>(T.Andamento, &T.Andamento->Cancelamento);
  thread->OnCancelada = T.AoCancelar;
  thread->Start();
}

}  // namespace velmarith
