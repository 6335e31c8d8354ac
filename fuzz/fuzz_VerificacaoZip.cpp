// The verification that reads a finished archive back, against arbitrary
// bytes: every entry decrypted (traditional or AES, with the fixed password
// "s"), inflated and checked, on its threads. It may only ever end in an
// EvmErro; what it counts must be what the one reader lists.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Plataforma/Erros.h"
#include "Zip/LeitorZip.h"
#include "Zip/VerificacaoZip.h"
#include "fuzz/PastaFuzz.h"

using namespace velmarith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  static const std::string caminho =
      (fuzz::PastaFuzz("fuzz_VerificacaoZip") / "copia.zip").string();
  std::FILE* arquivo = std::fopen(caminho.c_str(), "wb");
  if (!arquivo) return 0;
  std::fwrite(ADados, 1, ATamanho, arquivo);
  std::fclose(arquivo);
  // The scheme the task chose does not change how an archive is read; both
  // are given so that neither path of the password is left out.
  const TSenhaZip senha("s",
                        ATamanho % 2 ? TCriptografiaZip::Aes256 : TCriptografiaZip::Tradicional);
  try {
    const TVerificacaoZip v = VerificarZip(caminho, senha, "dump.sql", 16);
    if (v.Final.size() > 16) std::abort();
    size_t entradas = 0;
    try {
      entradas = TLeitorZip(caminho, senha.Senha).Entradas().size();
    } catch (const EvmErro&) {
      std::abort();  // verified whole, yet the reader refuses it
    }
    if (v.Entradas > entradas) std::abort();
  } catch (const EvmErro&) {
  }
  return 0;
}
