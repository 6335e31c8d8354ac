#pragma once
// The progress and outcome of one run of a task, shared between the job that
// runs it and the writer of the state file. The counters may be read on any
// thread while the job runs; Erro is written by the job and read only after
// the job has ended.

#include <atomic>
#include <cstdint>
#include <string>

namespace velmarith {

struct TAndamento {
  std::atomic<uint64_t> ArquivosFeitos{0}, ArquivosTotal{0}, BytesFeitos{0}, BytesTotal{0};
  std::string Erro;    // the job's failure; empty when it succeeded
  std::string Avisos;  // what a backup made left out (its result is "com avisos"); written as Erro

  void SomarTotal(uint64_t AArquivos, uint64_t ABytes) {
    ArquivosTotal += AArquivos;
    BytesTotal += ABytes;
  }
  void SomarFeito(uint64_t AArquivos, uint64_t ABytes) {
    ArquivosFeitos += AArquivos;
    BytesFeitos += ABytes;
  }
};

// Files and bytes under APath (a file or a whole tree); unreadable parts
// count as nothing.
void MedirCaminho(const std::string& ACaminho, uint64_t& AArquivos, uint64_t& ABytes);

}  // namespace velmarith
