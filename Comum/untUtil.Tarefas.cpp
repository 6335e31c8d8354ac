// GUID names of new tasks and the check of a task's time (the check of its
// name reads a task key: Comum/Tarefas/ValidacaoNomeTarefa.cpp).
#include "Comum/untUtil.h"

#include <openssl/rand.h>

#include <cstdio>

namespace velmarith {

std::string TvmUtil::CreateGuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) return {};
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char texto[39];
  std::snprintf(texto, sizeof texto,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return texto;
}

std::string TvmUtil::ValidarHoraBackup(const std::string& AHora) {
  if (AHora == "00:00") return "00:01";
  if (AHora == "12:00") return "12:01";
  return AHora;
}

}  // namespace velmarith
