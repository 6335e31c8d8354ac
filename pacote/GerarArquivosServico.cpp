// Writes the service's systemd unit and LSB init script for the installation
// package, from the same description the registration switches use, so an
// installed package and a service registered by hand start the same way.
//   GerarArquivosServico EXECUTAVEL PASTA
// writes PASTA/Velmarith_Backup.service and PASTA/Velmarith_Backup.
#include <cstdio>
#include <fstream>
#include <string>

#include "Agenda/RegistroServico.h"
#include "Plataforma/HospedeiroServico.h"

namespace {

bool Gravar(const std::string& ACaminho, const std::string& ATexto) {
  std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
  arquivo << ATexto;
  if (arquivo.flush()) return true;
  std::fprintf(stderr, "%s: não foi possível gravar\n", ACaminho.c_str());
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: %s EXECUTAVEL PASTA\n", argv[0]);
    return 2;
  }
  const auto registro = velmarith::RegistroServico(argv[1]);
  const std::string pasta = std::string(argv[2]) + "/" + registro.Nome;
  const bool ok =
      Gravar(pasta + ".service", velmarith::plataforma::TextoUnidadeSystemd(registro)) &&
      Gravar(pasta, velmarith::plataforma::TextoScriptInit(registro));
  return ok ? 0 : 1;
}
