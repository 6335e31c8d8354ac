// The service's systemd unit as systemd itself reads it: valid, and no more
// exposed than the README says (systemd-analyze security, offline); and
// which of the service's files a package owns.
#include <gtest/gtest.h>

#include <filesystem>

#include "Agenda/RegistroServico.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Plataforma/HospedeiroServico.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;
using testes::GravarBytes;
using testes::TPastaTemporaria;

// The figure in the README's package section, times ten.
constexpr int EXPOSICAO_MAXIMA = 70;

class UnidadeSystemd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "systemd-analyze ausente";
    // Its Documentation= names the man page: verify looks for it.
    fs::create_directories(FPasta / "man/man8");
    fs::copy_file(std::string(VELMARITH_FONTES) + "/pacote/Servico_Copias.8",
                  FPasta / "man/man8/Servico_Copias.8");
    const auto registro =
        RegistroServico(std::string(VELMARITH_BINARIO_SERVICO), "/var/lib/velmarith-backup/");
    GravarBytes(FUnidade, plataforma::TextoUnidadeSystemd(registro));
  }

  TPastaTemporaria FPasta;
  const std::string FUnidade = FPasta / "Velmarith_Backup.service";
};

TEST_F(UnidadeSystemd, ValidaParaOSystemd) {
  const auto r = ExecutarPrograma(
      {"/usr/bin/env", "MANPATH=" + (FPasta / "man"), "systemd-analyze", "verify", FUnidade});
  EXPECT_EQ(r.Codigo, 0) << r.Saida;
  EXPECT_EQ(r.Saida, "");
}

TEST_F(UnidadeSystemd, ExposicaoNoMaximoADoReadme) {
  const auto r = ExecutarPrograma({"systemd-analyze", "security", "--offline=true",
                                   "--threshold=" + std::to_string(EXPOSICAO_MAXIMA), FUnidade});
  EXPECT_EQ(r.Codigo, 0) << r.Saida;
}

// Whether the service's files are a package's, asked of the machine's own
// dpkg: the init script of an installed daemon is, a service never
// installed has no file to own.
TEST(ServicoDoPacote, DonoSegundoODpkg) {
  if (!fs::exists("/usr/bin/dpkg-query") || !fs::exists("/etc/init.d/ssh"))
    GTEST_SKIP() << "dpkg ou openssh-server ausente";
  struct TCaso {
    const char* Nome;
    const char* Esperado;
  };
  for (const TCaso& caso : {TCaso{"ssh", "/etc/init.d/ssh"}, TCaso{"Velmarith_Nenhum", ""}}) {
    plataforma::TRegistroServico registro;
    registro.Nome = caso.Nome;
    EXPECT_EQ(plataforma::ArquivoDoServicoEmPacote(registro), caso.Esperado) << caso.Nome;
  }
}

}  // namespace
}  // namespace velmarith
