/*
 * Helpers for showing a restore to the user: an estimate of the time left from the pace so far, a
 * duration formatted as text, and the closing report sentence in Portuguese.
 */
#include "Restauracao/Acompanhamento.h"

#include <cmath>
#include <cstdio>

#include "Comum/TextoTamanho.h"

namespace velmarith {

double SegundosRestantes(uint64_t AFeito, uint64_t ATotal, double ADecorrido) {
  // Finished gives 0. Nothing read yet, or no time elapsed, gives -1 (unknown). For example, 25 of
  // 100 bytes read in 10 s gives 10·75/25 = 30 s.
  if (AFeito == 0 || ADecorrido <= 0 || AFeito >= ATotal) return AFeito >= ATotal ? 0 : -1;
  return ADecorrido * static_cast<double>(ATotal - AFeito) / static_cast<double>(AFeito);
}

std::string TextoDuracao(double ASegundos) {
  if (ASegundos < 0) return "--:--";
  // Rounded to whole seconds: 3749.6 becomes 3750, shown as "1:02:30"; 249 is shown as "04:09".
  const long total = std::lround(ASegundos);
  char texto[32];
  if (total >= 3600)
    std::snprintf(texto, sizeof texto, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                  total % 60);
  else
    std::snprintf(texto, sizeof texto, "%02ld:%02ld", total / 60, total % 60);
  return texto;
}

std::string TRelatorioRestauracao::Texto() const {
  const std::string tamanho = TextoMegabytes(Bytes, 1);
  std::string texto = std::string(Banco ? "Banco de dados " : "Pasta ") + Destino +
                      (Banco ? " restaurado: " : " restaurada: ") + std::to_string(Itens) +
                      (Banco ? " instruções, " : " itens, ") + tamanho + " em " +
                      TextoDuracao(Segundos);
  if (BitsEspeciaisRetirados.empty()) return texto;
  // At most ten file names are listed; more are shown as ", ...".
  constexpr size_t NOMES = 10;
  texto += ". Bits set-uid, set-gid e sticky retirados de " +
           std::to_string(BitsEspeciaisRetirados.size()) + " arquivo(s): ";
  for (size_t i = 0; i < BitsEspeciaisRetirados.size() && i < NOMES; ++i)
    texto += (i ? ", " : "") + BitsEspeciaisRetirados[i];
  if (BitsEspeciaisRetirados.size() > NOMES) texto += ", ...";
  return texto;
}

}  // namespace velmarith
