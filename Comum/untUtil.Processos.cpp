// Running and ending processes.
#include "Comum/untUtil.h"

#include "Comum/Cancelamento.h"
#include "Plataforma/Processos.h"

namespace velmarith {

namespace {

// How long the command may run on between two looks at whether it ended:
// the wait itself is on the cancel request.
constexpr std::chrono::milliseconds VERIFICACAO_PROCESSO{100};

}  // namespace

bool TvmUtil::ExecutarProcesso(const std::string& AComando, const TCancelamento* ACancelamento) {
  const auto pid = plataforma::IniciarProcesso(AComando);
  if (!pid) return false;
  if (!ACancelamento) {
    plataforma::AguardarProcesso(*pid);
    return true;
  }
  while (!plataforma::ProcessoTerminou(*pid)) {
    if (!ACancelamento->Aguardar(VERIFICACAO_PROCESSO)) continue;
    plataforma::EncerrarGrupoProcessos(*pid);
    plataforma::AguardarProcesso(*pid);
    throw ETarefaCancelada();
  }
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
