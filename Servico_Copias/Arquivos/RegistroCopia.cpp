#include "Arquivos/RegistroCopia.h"

#include <algorithm>
#include <functional>

namespace velmarith {

namespace {

// The path's 64-bit hash stands for it: two paths of one tree share one
// with odds far below those of a disk error, and the record stays small.
uint64_t Chave(const std::string& ACaminho) { return std::hash<std::string>{}(ACaminho); }

}  // namespace

void TRegistroCopia::Anotar(const std::string& ACopia, uint64_t ATamanho, uint32_t ACrc) {
  FEntradas.push_back({Chave(ACopia), FEntradas.size(), {ATamanho, ACrc}});
  FOrdenado = false;
  ++FArquivos;
  FBytes += ATamanho;
}

void TRegistroCopia::Preparar() const {
  if (FOrdenado) return;
  std::sort(FEntradas.begin(), FEntradas.end(), [](const TEntrada& a, const TEntrada& b) {
    return a.Chave != b.Chave ? a.Chave < b.Chave : a.Ordem < b.Ordem;
  });
  FOrdenado = true;
}

const TArquivoCopiado* TRegistroCopia::Buscar(const std::string& ACopia) const {
  Preparar();
  const uint64_t chave = Chave(ACopia);
  auto fim = std::upper_bound(FEntradas.begin(), FEntradas.end(), chave,
                              [](uint64_t c, const TEntrada& e) { return c < e.Chave; });
  if (fim == FEntradas.begin() || std::prev(fim)->Chave != chave) return nullptr;
  return &std::prev(fim)->Arquivo;  // the latest note of that path
}

}  // namespace velmarith
