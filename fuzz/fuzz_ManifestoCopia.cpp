// A copy's manifest, as any bytes (the destination may be written by
// others). Reading either refuses the text with EvmErro or gives a manifest
// whose every item obeys the reader's rules: a bare copy name, a relative
// path without empty, "." or ".." parts, a known kind and a mode of at
// most 07777, no path twice. What was read writes back to a text that reads
// again to the same manifest, and that text is the input itself when the
// input was in canonical form.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "Comum/ManifestoCopia.h"
#include "Plataforma/Erros.h"

using namespace velmarith;

namespace {

void Exigir(bool ACondicao) {
  if (!ACondicao) std::abort();
}

bool CaminhoSeguro(const std::string& ACaminho) {
  if (ACaminho.empty() || ACaminho.front() == '/' || ACaminho.find('\0') != std::string::npos)
    return false;
  size_t inicio = 0;
  for (;;) {
    const size_t fim = ACaminho.find('/', inicio);
    const std::string parte =
        ACaminho.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    if (parte.empty() || parte == "." || parte == "..") return false;
    if (fim == std::string::npos) return true;
    inicio = fim + 1;
  }
}

bool NomeCopiaSeguro(const std::string& ANome) {
  return !ANome.empty() && ANome != ".." && ANome.find('/') == std::string::npos &&
         ANome.find('\0') == std::string::npos;
}

bool Iguais(const TManifestoCopia& A, const TManifestoCopia& B) {
  if (A.Tipo != B.Tipo || A.Momento != B.Momento || A.Tarefa != B.Tarefa ||
      A.Completa != B.Completa || A.Anterior != B.Anterior || A.Itens.size() != B.Itens.size())
    return false;
  for (size_t i = 0; i < A.Itens.size(); ++i) {
    const TItemManifesto &a = A.Itens[i], &b = B.Itens[i];
    if (a.Tipo != b.Tipo || a.Tamanho != b.Tamanho || a.Modificado != b.Modificado ||
        a.Alterado != b.Alterado || a.Inode != b.Inode || a.Dispositivo != b.Dispositivo ||
        a.Modo != b.Modo || a.Copia != b.Copia || a.Caminho != b.Caminho || ItemMudou(a, b))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ATamanho) {
  const std::string_view texto(reinterpret_cast<const char*>(AData), ATamanho);
  TManifestoCopia lido;
  try {
    lido = LerManifesto(texto);
  } catch (const EvmErro&) {
    return 0;
  }
  Exigir(NomeCopiaSeguro(lido.Completa));
  Exigir(lido.Tipo == TTipoExecucao::Completa ? lido.Anterior.empty()
                                              : NomeCopiaSeguro(lido.Anterior));
  std::set<std::string> caminhos;
  for (const TItemManifesto& item : lido.Itens) {
    Exigir(item.Tipo == 'd' || item.Tipo == 'f' || item.Tipo == 'l');
    Exigir(item.Modo <= 07777);
    Exigir(NomeCopiaSeguro(item.Copia));
    Exigir(CaminhoSeguro(item.Caminho));
    Exigir(caminhos.insert(item.Caminho).second);
  }
  const std::string escrito = EscreverManifesto(lido);
  TManifestoCopia relido;
  try {
    relido = LerManifesto(escrito);
  } catch (const EvmErro&) {
    std::abort();  // what the writer writes always reads back
  }
  Exigir(Iguais(lido, relido));
  Exigir(EscreverManifesto(relido) == escrito);
  return 0;
}
