// Any text as a list text: reading must not crash, and what the writer makes
// of the items must read back as the same items.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Comum/ListaTexto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string texto(reinterpret_cast<const char*>(AData), ASize);
  for (const char separador : {'|', ','}) {
    const auto itens = velmarith::LerListaTexto(texto, separador);
    if (separador == '|' &&
        velmarith::LerListaTexto(velmarith::EscreverListaTexto(itens)) != itens) {
      std::abort();
    }
  }
  return 0;
}
