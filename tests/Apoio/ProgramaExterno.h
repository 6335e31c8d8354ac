#pragma once
// Runs a real program of the machine (unzip, 7z, zip, cp) for a test, without
// a shell, and gives its exit code and its output (stdout and stderr).

#include <string>
#include <vector>

namespace velmarith::testes {

struct TResultadoPrograma {
  int Codigo = -1;  // exit code; -1 when it could not run or was killed
  std::string Saida;
};

TResultadoPrograma ExecutarPrograma(const std::vector<std::string>& AArgumentos);

// The same with the two streams apart, and AAmbiente (NAME=value) added to
// the environment or replacing a variable of that name.
struct TResultadoSeparado {
  int Codigo = -1;
  std::string Saida, Erro;
};
TResultadoSeparado ExecutarProgramaSeparado(const std::vector<std::string>& AArgumentos,
                                            const std::vector<std::string>& AAmbiente = {});

// ZIP readers of the machine, each with the password as raw bytes (empty for
// none). Extraction goes into ADestino; existing files are replaced.
TResultadoPrograma ExtrairComUnzip(const std::string& AZip, const std::string& ASenha,
                                   const std::string& ADestino);
TResultadoPrograma ExtrairCom7z(const std::string& AZip, const std::string& ASenha,
                                const std::string& ADestino);

// Entry names as unzip lists them, in archive order (none for an empty or
// unreadable archive).
std::vector<std::string> ListarNomesZip(const std::string& AZip);

}  // namespace velmarith::testes
