// The one ZIP reader against arbitrary bytes: opening, listing and reading
// every entry with a password may only ever end in an EvmErro.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Plataforma/Erros.h"
#include "Zip/LeitorZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  static const std::string caminho = "/tmp/fuzz_LeitorZip." + std::to_string(::getpid()) + ".zip";
  std::FILE* arquivo = std::fopen(caminho.c_str(), "wb");
  if (!arquivo) return 0;
  std::fwrite(ADados, 1, ATamanho, arquivo);
  std::fclose(arquivo);
  try {
    velmarith::TLeitorZip leitor(caminho, "s");
    char bloco[4096];
    for (const auto& e : leitor.Entradas()) {
      try {
        auto leitura = leitor.Abrir(e);
        // Bounded: never more than the entry declares, plus one check.
        while (leitura.Ler(bloco, sizeof bloco) > 0) {
        }
      } catch (const velmarith::EvmErro&) {
      }
    }
  } catch (const velmarith::EvmErro&) {
  }
  return 0;
}
