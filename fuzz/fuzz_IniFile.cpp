// Any bytes as an INI file: parsing, reading every key, writing and reading
// back must neither crash nor lose what was written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Comum/IniConteudo.h"

using velmarith::TIniConteudo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string bytes(reinterpret_cast<const char*>(AData), ASize);
  TIniConteudo conteudo(bytes);
  for (const auto& secao : conteudo.Secoes()) {
    for (const auto& entrada : conteudo.Entradas(secao))
      (void)TIniConteudo::LimparValor(entrada.Valor);
  }
  const std::string primeiro =
      conteudo.Secoes().empty() ? "S" : std::string(conteudo.Secoes().front().Nome);
  if (primeiro.find_first_of("[]\r\n") != std::string::npos || primeiro.empty()) return 0;
  const TIniConteudo relido(conteudo.ComValores(primeiro, {{"chave_fuzz", "valor"}}));
  const auto* entrada = relido.Entrada(primeiro, "CHAVE_FUZZ");
  if (entrada == nullptr || entrada->Valor != "valor") std::abort();
  if (TIniConteudo(relido.SemSecoes({primeiro})).Secao(primeiro) != nullptr) std::abort();
  return 0;
}
