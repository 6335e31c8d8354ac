// Waiting for a file to be written: a write in place and an atomic
// replacement wake the waiter; other files of the folder do not.
#include <gtest/gtest.h>

#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/AvisoArquivo.h"

namespace velmarith {
namespace {

using namespace std::chrono_literals;
using testes::GravarBytes;
using testes::TPastaTemporaria;

TEST(AvisoArquivo, EscritaOuSubstituicaoAcordamEOutrosArquivosNao) {
  TPastaTemporaria pasta;
  const std::string estado = pasta / "estado.ini";
  plataforma::TAvisoArquivo aviso(estado);
  EXPECT_FALSE(aviso.Aguardar(50ms)) << "nothing written yet";
  GravarBytes(pasta / "outro.ini", "x");
  EXPECT_FALSE(aviso.Aguardar(50ms)) << "another file of the folder";
  GravarBytes(estado, "a");
  EXPECT_TRUE(aviso.Aguardar(0ms)) << "written in place before the wait";
  EXPECT_FALSE(aviso.Aguardar(50ms)) << "each write counts once";
  // Written by another thread while this one waits, through a rename.
  std::thread escritor([&] {
    std::this_thread::sleep_for(100ms);
    plataforma::GravarArquivoAtomico(estado, "b");
  });
  EXPECT_TRUE(aviso.Aguardar(60s));
  escritor.join();
}

}  // namespace
}  // namespace velmarith
