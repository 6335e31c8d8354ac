// A file written in the clock tick it was opened in: its times do not move,
// so the reading must not count as whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "Apoio/PastaTemporaria.h"
#include "Plataforma/ArquivoLeitura.h"

namespace velmarith {
namespace {

using plataforma::TArquivoLeitura;
using plataforma::TEstadoArquivo;
using testes::GravarBytes;
using testes::TPastaTemporaria;

// The write after the opening lands in the same tick as the one before it
// (tried until it does, so the times alone cannot tell): the reading is
// not taken as unchanged, and a new reading once the tick has passed is.
TEST(ArquivoLeitura, EscritaNoMesmoTiqueDaAberturaNaoPassaPorInalterada) {
  TPastaTemporaria pasta;
  const std::string caminho = pasta / "vivo.log";
  bool mesmoTique = false;
  for (int tentativa = 0; tentativa < 200 && !mesmoTique; ++tentativa) {
    GravarBytes(caminho, std::string(4096, 'a'));
    TArquivoLeitura leitura(caminho);
    const TEstadoArquivo antes = leitura.Estado();
    const int fd = ::open(caminho.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "b", 1, 100), 1);
    ::close(fd);
    if (!(leitura.Estado() == antes)) continue;  // the times moved: any check sees it
    mesmoTique = true;
    EXPECT_FALSE(leitura.Inalterado(antes)) << "a write in the opening's tick went unseen";
  }
  // Kernels that stamp a change after a status call finer than their tick
  // (multigrain times) never show the case.
  if (!mesmoTique) GTEST_SKIP() << "no write landed in the opening's tick in 200 tries";
  // The check waited for the tick to pass: the next reading is whole.
  TArquivoLeitura denovo(caminho);
  EXPECT_TRUE(denovo.Inalterado(denovo.Estado()));
}

}  // namespace
}  // namespace velmarith
