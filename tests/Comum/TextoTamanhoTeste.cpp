// Sizes shown to people: a decimal comma and "." between thousands in any
// locale, rounded in whole numbers (a half rounds up).
#include <gtest/gtest.h>

#include <clocale>

#include "Comum/TextoTamanho.h"

namespace velmarith {
namespace {

TEST(TextoMegabytes, VirgulaDecimalEPontoDeMilharEmQualquerLocale) {
  struct Caso {
    uint64_t Bytes;
    int Casas;
    const char* Esperado;
  };
  const Caso casos[] = {
      {0, 2, "0,00 MB"},
      {605563126, 2, "577,51 MB"},
      {3000000000ULL, 2, "2.861,02 MB"},
      {1048576, 0, "1 MB"},
      {1572864, 1, "1,5 MB"},
      {524288, 0, "1 MB"},               // exactly half: up
      {5242, 2, "0,00 MB"},              // 0.004999: down
      {5243, 2, "0,01 MB"},              // 0.005000: up
      {1048575, 2, "1,00 MB"},           // the carry into the whole part
      {1047527424ULL, 2, "999,00 MB"},   // no separator below a thousand
      {1048576000ULL, 1, "1.000,0 MB"},  // the first separator
      {UINT64_MAX, 0, "17.592.186.044.416 MB"},
  };
  for (const char* local : {"C", "pt_BR.UTF-8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_ALL, local) == nullptr) continue;
    for (const Caso& c : casos)
      EXPECT_EQ(TextoMegabytes(c.Bytes, c.Casas), c.Esperado) << c.Bytes << " em " << local;
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace velmarith
