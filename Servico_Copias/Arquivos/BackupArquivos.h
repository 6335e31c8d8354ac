#pragma once
// The file backup job: pre-backup events, copy or pack, pruning, an event in
// the system log, post-backup events last in every case.

#include <functional>
#include <string>

#include "Comum/DataHora.h"
#include "Comum/RetencaoCopias.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Remoto/ClienteRemoto.h"
#include "Remoto/DestinoRemoto.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith {

struct TAndamento;

// How the copy is read back before the backup counts as made.
struct TOpcoesVerificacao {
  // A folder copy compares contents too, not only names and sizes.
  bool Conteudo = false;
  // Called with the copy (the archive, or the folder) once it is in the
  // destination and before it is read back (tests damage it here).
  std::function<void(const std::string& ACopia)> AntesDeVerificar;
};

// The off-site step of a file task: archives only (a folder copy is many
// files); a failure is also handed to ReportarFalha (the service's log and mail).
struct TRemotoArquivos {
  TDestinoRemoto Destino;
  TOpcoesEnvio Opcoes;
  std::function<void(const std::string& AErro)> ReportarFalha;
};

// Every copy is verified before success is reported (archives read back in
// full, folders compared with their sources); a copy that fails is kept
// under a name with SUFIXO_REPROVADA, which rotation never counts, and the
// task fails. The clock gives the time stamp and the start and end texts. A backup made
// is also recorded in the history (AArquivoHistorico, by default history.ini
// beside the executable) under AIdentificador, so the manager shows file
// tasks' backups as it shows database ones. AAndamento, when given, gets
// the files and bytes of the sources and those copied so far, the event
// that runs, and the failure's text; its Atraso, when set, goes into the
// history entry (key "atraso") and the success event. AExecucao: the kind of
// run (ExecucaoIncremental.h); the kind made goes into AAndamento's
// TipoExecucao and the history entry (key "tipo_execucao"), and every
// archive copy carries its manifest.
// ARetencao prunes the task's older copies, here and off-site, once the new
// one is in place (see Arquivos/PodaCopias.h).
bool ExecutarBackupArquivos(const std::string& AIdentificador, const std::string& ANomeTarefa,
                            const std::string& AOrigens, const std::string& ADestino,
                            bool ACompactar, const TSenhaZip& ASenha, TRegraRetencao ARetencao,
                            const std::string& AEventosPreBackup,
                            const std::string& AEventosPosBackup, bool AUtilizarMarcaTempo,
                            const TRelogio& ARelogio = TRelogioSistema::Instancia(),
                            const std::string& AArquivoHistorico = {},
                            const TOpcoesVerificacao& AVerificacao = {},
                            const TRemotoArquivos& ARemoto = {}, TAndamento* AAndamento = nullptr,
                            const TExecucaoArquivo& AExecucao = {});

}  // namespace velmarith
