// Running and ending processes.
#include "Comum/untUtil.h"

#include "Plataforma/Processos.h"

namespace velmarith {

bool TvmUtil::ExecutarProcesso(const std::string& AComando) {
  const auto pid = plataforma::IniciarProcesso(AComando);
  if (!pid) return false;
  plataforma::AguardarProcesso(*pid);
  return true;
}

void TvmUtil::FinalizarProcesso(const std::string& ANomeProcesso) {
  const auto proprio = static_cast<uint32_t>(plataforma::ProcessoAtual());
  for (const auto& processo : plataforma::ListarProcessos()) {
    // The service never ends itself, whatever name it was given.
    if (processo.NomeImagem == ANomeProcesso && processo.Pid != proprio) {
      TerminateProcessByID(processo.Pid);
    }
  }
}

bool TvmUtil::TerminateProcessByID(uint32_t ProcessID) {
  return plataforma::EncerrarProcesso(ProcessID);
}

}  // namespace velmarith
