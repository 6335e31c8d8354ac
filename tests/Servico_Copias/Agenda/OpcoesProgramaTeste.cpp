// The command lines of the service and of the restore, run for real from an
// install folder of their own: every form of asking for help prints the
// usage and exits 0, every line not understood prints it on standard error
// and exits 2, and neither starts anything (no state file, no lock of the
// folder, no restored folder).
#include <gtest/gtest.h>

#include <filesystem>

#include "Agenda/OpcoesPrograma.h"
#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Plataforma/PosseDaPasta.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarProgramaSeparado;
using testes::TPastaTemporaria;

struct TCaso {
  const char* Programa;  // "servico" or "restaurar"
  std::vector<std::string> Argumentos;
  int Codigo;
};

TEST(LinhaDeComandoDosProgramas, UsoECodigosDeSaidaSemIniciarNada) {
  const TCaso casos[] = {
      // Asking for help: the usage on standard output, status 0.
      {"servico", {"--help"}, 0},
      {"servico", {"-h"}, 0},
      {"servico", {"/?"}, 0},
      {"servico", {"/ajuda"}, 0},
      {"servico", {"-HELP"}, 0},
      {"servico", {"/ESTADO", "--help"}, 0},
      {"restaurar", {"--help"}, 0},
      {"restaurar", {"-h"}, 0},
      {"restaurar", {"/?"}, 0},
      {"restaurar", {"pasta", "copia.zip", "--destino=RESTAURADO", "--help"}, 0},
      // Not understood: the usage on standard error, status 2.
      {"servico", {"--desconhecida"}, 2},
      {"servico", {"/FAZER"}, 2},
      {"servico", {"tarefas.ini"}, 2},
      {"servico", {"/EXECUTAR"}, 2},
      {"servico", {"/SILENT"}, 2},
      {"servico", {"--json"}, 2},
      {"servico", {"/ESTADO", "/EXECUTAR", "DOCS"}, 2},
      {"servico", {"/INSTALL", "/UNINSTALL"}, 2},
      {"servico", {"--INSTALL"}, 2},
      {"restaurar", {}, 2},
      {"restaurar", {"banco"}, 2},
      {"restaurar", {"copiar", "copia.zip"}, 2},
      {"restaurar", {"pasta", "copia.zip"}, 2},
      {"restaurar", {"pasta", "copia.zip", "--destino=RESTAURADO", "--rapido"}, 2},
      {"restaurar", {"banco", "copia.sql", "--porta=zero"}, 2},
  };
  for (const TCaso& caso : casos) {
    std::string rotulo = caso.Programa;
    for (const auto& a : caso.Argumentos) rotulo += " " + a;
    SCOPED_TRACE(rotulo);
    TPastaTemporaria instalacao;
    const bool servico = std::string(caso.Programa) == "servico";
    const std::string binario = instalacao / (servico ? "Servico_Copias" : "Restaurar_Copias");
    fs::copy_file(servico ? VELMARITH_BINARIO_SERVICO : VELMARITH_RESTAURAR_COPIAS, binario);
    std::vector<std::string> comando{binario};
    for (const auto& a : caso.Argumentos)
      comando.push_back(a == "--destino=RESTAURADO" ? "--destino=" + (instalacao / "restaurado")
                                                    : a);

    const auto r = ExecutarProgramaSeparado(comando);
    EXPECT_EQ(r.Codigo, caso.Codigo) << r.Saida << r.Erro;
    const std::string& uso = caso.Codigo == 0 ? r.Saida : r.Erro;
    const std::string& outra = caso.Codigo == 0 ? r.Erro : r.Saida;
    EXPECT_NE(uso.find("Uso:"), std::string::npos) << uso;
    EXPECT_NE(uso.find("Códigos de saída"), std::string::npos) << uso;
    EXPECT_EQ(outra, "") << "the other stream says nothing";
    EXPECT_FALSE(fs::exists(instalacao / "estado.ini")) << "no state written";
    EXPECT_FALSE(fs::exists(instalacao / plataforma::ARQUIVO_POSSE_SERVICO)) << "no lock taken";
    EXPECT_FALSE(fs::exists(instalacao / "restaurado")) << "nothing restored";
  }
}

// Every command and exit status the programs have is in their usage.
TEST(LinhaDeComandoDosProgramas, UsoNomeiaCadaComandoEStatus) {
  const std::string uso = USO_SERVICO;
  for (const char* termo : {"/INSTALL", "/UNINSTALL", "/SILENT", "/ESTADO", "--json", "/EXECUTAR",
                            "/CANCELAR", "--help", "  0  ", "  1  ", "  2  ", "  3  ", "  4  "})
    EXPECT_NE(uso.find(termo), std::string::npos) << termo;
  const auto restaurar = ExecutarProgramaSeparado({VELMARITH_RESTAURAR_COPIAS, "--help"});
  for (const char* termo :
       {"--destino", "--substituir", "--servidor", "padrão 127.0.0.1", "padrão 3306", "padrão root",
        "--senha-banco-arquivo", "VELMARITH_SENHA_BANCO", "--senha-zip-arquivo",
        "VELMARITH_SENHA_ZIP", "  0  ", "  1  ", "  2  ", "  3  "})
    EXPECT_NE(restaurar.Saida.find(termo), std::string::npos) << termo;
}

}  // namespace
}  // namespace velmarith
