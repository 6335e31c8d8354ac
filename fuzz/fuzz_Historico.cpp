// The backup history (history.ini) as any bytes: the writer counts the
// task's entries in one streaming pass and appends the next one; the INI
// reader then reads it back. What must hold:
// - the new entry's name is none the file already held for the task (the
//   reader would read the old one, and the new record would be lost);
// - the new entry reads back with what was written, and so does a key the
//   verification notes in it afterwards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Comum/IniFile.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"
#include "fuzz/PastaFuzz.h"

using namespace velmarith;

namespace {

std::string Minusculas(std::string ATexto) {
  for (char& c : ATexto)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ATexto;
}

[[noreturn]] void Falhar(const std::string& AMotivo) {
  std::fprintf(stderr, "%s\n", AMotivo.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  const auto& pasta = fuzz::PastaFuzz("fuzz_Historico");
  const std::string caminho = (pasta / "history.ini").string();
  const std::string copia = (pasta / "copia.zip").string();
  static const bool preparado = [&] {
    std::ofstream(copia) << "conteudo";
    return true;
  }();
  (void)preparado;
  {
    std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
    saida.write(reinterpret_cast<const char*>(ADados), static_cast<std::streamsize>(ATamanho));
  }
  // An ASCII name and one Windows-1252 folds differently.
  const std::string secao = ATamanho % 2 ? "Diário" : "Tarefa";
  std::vector<std::string> antes;
  try {
    antes = TIniFile(caminho).ReadSubSections(secao);
  } catch (const EvmErro&) {
    return 0;
  }
  std::string entrada;
  try {
    entrada = TvmUtil::GerarHistorico(secao, copia, caminho, "verificada", "");
  } catch (const EvmErro&) {
    return 0;
  }
  for (const auto& nome : antes)
    if (Minusculas(nome) == Minusculas(entrada)) Falhar("entrada repetida: " + entrada);
  TIniFile depois(caminho);
  if (depois.ReadString(entrada, "destino", "") != copia ||
      depois.ReadString(entrada, "verificacao", "") != "verificada")
    Falhar("a nova entrada não se lê: " + entrada);
  TvmUtil::AnotarHistorico(entrada, "enviada", "sim", caminho);
  if (TIniFile(caminho).ReadString(entrada, "enviada", "") != "sim")
    Falhar("a anotação não se lê: " + entrada);
  return 0;
}
