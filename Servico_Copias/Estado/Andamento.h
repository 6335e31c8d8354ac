#pragma once
// The progress and outcome of one run of a task, shared between the job that
// runs it and the writer of the state file. The counters and the step may be
// read on any thread while the job runs; Erro is written by the job and read
// only after the job has ended; Atraso is set before the job starts.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Comum/Cancelamento.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith {

struct TAndamento {
  std::atomic<uint64_t> ArquivosFeitos{0}, ArquivosTotal{0}, BytesFeitos{0}, BytesTotal{0};
  std::string Erro;    // the job's failure; empty when it succeeded
  std::string Avisos;  // what a backup made left out (its result is "com avisos"); written as Erro
  // How late the run started ("2 min 05 s após o horário previsto (…)");
  // empty when it started in its minute or was asked to run now. The job
  // records it with the backup (history entry, success event).
  std::string Atraso;
  // The kind of this run of a file task ("Completa", "Incremental",
  // "Diferencial", TipoExecucao.h), set by the job once it has decided;
  // empty for a database task. Read only after the job has ended.
  std::string TipoExecucao;
  // The off-site copy of this run, written by the job before it ends:
  // where it went (or was to go) and, when it failed, why. RemotoTentado
  // false: the run never reached the upload.
  bool RemotoTentado = false;
  std::string RemotoDestino, RemotoErro;
  // Set when the run is to be cancelled; the job checks it (Cancelamento.h).
  TCancelamento Cancelamento;

  // What the job does now ("executando evento …"); empty: nothing to tell.
  void DefinirEtapa(std::string AEtapa) {
    std::lock_guard trava(FMutexEtapa);
    FEtapa = std::move(AEtapa);
  }
  std::string Etapa() const {
    std::lock_guard trava(FMutexEtapa);
    return FEtapa;
  }

  void SomarTotal(uint64_t AArquivos, uint64_t ABytes) {
    ArquivosTotal += AArquivos;
    BytesTotal += ABytes;
  }
  void SomarFeito(uint64_t AArquivos, uint64_t ABytes) {
    ArquivosFeitos += AArquivos;
    BytesFeitos += ABytes;
  }

 private:
  mutable std::mutex FMutexEtapa;
  std::string FEtapa;
};

// Where an off-site copy to ADestino goes, as people read it: "SFTP
// servidor:22/pasta", "S3 servidor:443/bucket/prefixo". No password or key.
std::string DescreverDestinoRemoto(const TDestinoRemoto& ADestino);

// Files and bytes under APath (a file or a whole tree); unreadable parts
// count as nothing.
void MedirCaminho(const std::string& ACaminho, uint64_t& AArquivos, uint64_t& ABytes);

}  // namespace velmarith
