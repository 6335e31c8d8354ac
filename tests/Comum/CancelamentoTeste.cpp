// The cancel request of a run: a wait on it wakes at the cancel, and a
// command the run waits for is ended with everything it started.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "Apoio/Espera.h"
#include "Apoio/PastaTemporaria.h"
#include "Comum/Cancelamento.h"
#include "Comum/untUtil.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;

// Processes whose command line holds AMarca.
int Processos(const std::string& AMarca) {
  int n = 0;
  std::error_code erro;
  for (const auto& e : fs::directory_iterator("/proc", erro)) {
    std::string linha = testes::LerBytes(e.path() / "cmdline");
    for (char& c : linha)
      if (c == '\0') c = ' ';
    if (linha.find(AMarca) != std::string::npos) ++n;
  }
  return n;
}

TEST(Cancelamento, EsperaAcordaNoCancelamento) {
  TCancelamento c;
  EXPECT_FALSE(c.Aguardar(std::chrono::milliseconds(1)));
  EXPECT_NO_THROW(c.Verificar());
  auto espera = std::async(std::launch::async, [&] { return c.Aguardar(std::chrono::minutes(5)); });
  c.Cancelar();
  ASSERT_EQ(espera.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(espera.get());
  EXPECT_THROW(c.Verificar(), ETarefaCancelada);
  try {
    VerificarCancelamento(&c);
  } catch (const EvmErro& e) {
    EXPECT_STREQ(e.what(), MENSAGEM_TAREFA_CANCELADA);
  }
  EXPECT_NO_THROW(VerificarCancelamento(nullptr));
}

// The command and the program it started both end: nothing of the event
// outlives the cancelled run.
TEST(Cancelamento, ComandoEmExecucaoEncerradoComOQueIniciou) {
  const std::string marca = "302.75";
  TCancelamento c;
  auto execucao = std::async(std::launch::async, [&] {
    return TvmUtil::ExecutarProcesso("/bin/sh -c \"sleep " + marca + " & wait\"", &c);
  });
  ASSERT_TRUE(testes::AguardarCondicao([&] { return Processos("sleep " + marca) > 0; }));
  c.Cancelar();
  ASSERT_EQ(execucao.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_THROW(execucao.get(), ETarefaCancelada);
  EXPECT_TRUE(testes::AguardarCondicao([&] { return Processos("sleep " + marca) == 0; }));
  // Not cancelled: waited for to its end, as before.
  TCancelamento nunca;
  EXPECT_TRUE(TvmUtil::ExecutarProcesso("/bin/true", &nunca));
}

}  // namespace
}  // namespace velmarith
