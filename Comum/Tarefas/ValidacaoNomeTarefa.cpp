// TvmUtil's check of a task's name against the other tasks: it reads a task
// key, so it lives with the task schema (callers link the tarefas library).
#include "Comum/IniFile.h"
#include "Comum/Tarefas/ChavesTarefa.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {

void TvmUtil::ValidarNomeTarefaDuplicado(const std::string& ASecao, const std::string& ANomeTarefa,
                                         const std::string& AArquivoTarefas) {
  const TIniFile tarefas(AArquivoTarefas.empty() ? CaminhoArquivoConfiguracao(ARQUIVO_TAREFAS)
                                                 : AArquivoTarefas);
  for (const auto& secao : tarefas.ReadSections()) {
    if (secao == ASecao) continue;
    if (tarefas.ReadString(secao, CHAVE_NOME_TAREFA.Nome, CHAVE_NOME_TAREFA.Padrao) ==
        ANomeTarefa) {
      throw EvmErro("Nome para a tarefa ja utilizado");
    }
  }
}

}  // namespace velmarith
