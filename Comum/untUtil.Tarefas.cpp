// GUID names of new tasks and the two validations of task settings.
#include "Comum/untUtil.h"

#include <sys/random.h>

#include <cstdio>

#include "Comum/IniFile.h"
#include "Plataforma/Erros.h"

namespace velmarith {

std::string TvmUtil::CreateGuid() {
  unsigned char b[16];
  size_t lidos = 0;
  while (lidos < sizeof b) {
    const ssize_t n = ::getrandom(b + lidos, sizeof b - lidos, 0);
    if (n <= 0) return {};
    lidos += static_cast<size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char texto[39];
  std::snprintf(texto, sizeof texto,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return texto;
}

void TvmUtil::ValidarNomeTarefaDuplicado(const std::string& ASecao, const std::string& ANomeTarefa,
                                         const std::string& AArquivoTarefas) {
  const TIniFile tarefas(AArquivoTarefas.empty() ? CaminhoArquivoConfiguracao(ARQUIVO_TAREFAS)
                                                 : AArquivoTarefas);
  for (const auto& secao : tarefas.ReadSections()) {
    if (secao == ASecao) continue;
    if (tarefas.ReadString(secao, "nome_tarefa", "") == ANomeTarefa) {
      throw EvmErro("Nome para a tarefa ja utilizado");
    }
  }
}

std::string TvmUtil::ValidarHoraBackup(const std::string& AHora) {
  if (AHora == "00:00") return "00:01";
  if (AHora == "12:00") return "12:01";
  return AHora;
}

}  // namespace velmarith
