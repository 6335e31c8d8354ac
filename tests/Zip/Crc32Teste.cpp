#include <gtest/gtest.h>

#include <string>

#include "Zip/Crc32.h"

namespace velmarith {
namespace {

// Known answers of the ZIP CRC-32 (the check value of the standard, and
// values other tools print for the same bytes).
TEST(Crc32, RespostasConhecidas) {
  const struct {
    std::string Dados;
    uint32_t Crc;
  } casos[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(1000000, '\0'), 0x1279CB9Eu},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Dados.substr(0, 20));
    EXPECT_EQ(Crc32(0, c.Dados.data(), c.Dados.size()), c.Crc);
  }
}

TEST(Crc32, EmPedacosIgualAoTodo) {
  std::string dados;
  for (int i = 0; i < 100000; ++i) dados += static_cast<char>(i * 131 + (i >> 7));
  const uint32_t todo = Crc32(0, dados.data(), dados.size());
  for (size_t corte : {size_t{0}, size_t{1}, size_t{63}, size_t{4096}, dados.size() - 1}) {
    SCOPED_TRACE(corte);
    EXPECT_EQ(Crc32(Crc32(0, dados.data(), corte), dados.data() + corte, dados.size() - corte),
              todo);
  }
}

}  // namespace
}  // namespace velmarith
