// Tarefas_Copias: the manager's task work from a terminal, for servers
// without a desktop. Results on standard output, reasons on standard error;
// exit status 0 done, 1 failed or refused, 2 command line not understood.

#include <iostream>
#include <string>
#include <vector>

#include "Argumentos.h"
#include "Comandos.h"
#include "Comum/IniFile.h"
#include "Plataforma/Terminal.h"

using namespace velmarith;

int main(int argc, char** argv) {
  TArgumentosTarefas argumentos;
  try {
    argumentos = LerArgumentos(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n" << USO_TAREFAS;
    return 2;
  }
  TEntradaSaida es{std::cin, std::cout, plataforma::EntradaEhTerminal(),
                   plataforma::LerSenhaTerminal};
  try {
    ExecutarComando(argumentos, PastaArquivosConfiguracao(), es);
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
