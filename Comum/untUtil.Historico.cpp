// The backup history writer.
#include <mutex>

#include "DataHora.h"
#include "IniConteudo.h"
#include "IniFile.h"
#include "Windows1252.h"
#include "untUtil.h"

namespace velmarith {
namespace {

// The unit's process-wide lock: history writes of concurrent database jobs
// run one after the other, so each entry gets its own number.
std::mutex GTravaHistorico;

}  // namespace

void TvmUtil::GerarHistorico(const std::string& ASecao, const std::string& AArquivoDiretorio,
                             const std::string& AArquivoHistorico) {
  // Taken before the lock: measuring a large tree must not hold other jobs.
  const std::string tamanho = TamanhoArquivoDiretorio(AArquivoDiretorio);

  std::lock_guard trava(GTravaHistorico);
  TIniFile historico(AArquivoHistorico.empty() ? CaminhoArquivoConfiguracao(ARQUIVO_HISTORICO)
                                               : AArquivoHistorico);
  const std::string prefixo = TIniConteudo::Dobrar(Utf8ParaWindows1252(ASecao));
  int numero = 0;
  for (const auto& nome : historico.ReadSections()) {
    const std::string dobrado = TIniConteudo::Dobrar(Utf8ParaWindows1252(nome));
    if (dobrado.size() <= prefixo.size() || !dobrado.starts_with(prefixo)) continue;
    // Drop the task's name and the one character after it; a remainder that
    // still holds a "\" is no entry of this task.
    if (dobrado.find('\\', prefixo.size() + 1) == std::string::npos) ++numero;
  }
  // The number is the count of the task's entries; when the manager removed
  // one in the middle that number may be taken, and the record it holds of an
  // existing backup is kept: the next free number is used instead.
  while (historico.SectionExists(ASecao + "\\" + std::to_string(numero))) ++numero;
  // The three keys reach the file in one write: an entry is whole or absent.
  historico.WriteStrings(ASecao + "\\" + std::to_string(numero),
                         {{"data_hora", FormatarDataHora(TRelogioSistema::Instancia().Agora())},
                          {"destino", AArquivoDiretorio},
                          {"tamanho", tamanho}});
}

}  // namespace velmarith
