#pragma once
// The commands of Tarefas_Copias over the INI files of ADiretorio. Each
// writes its result on ES.Saida and raises EvmErro with the reason when it
// fails or a check refuses (the program prints it and exits 1). Runs on the
// program's one thread.

#include <functional>
#include <iosfwd>
#include <string>

#include "Argumentos.h"
#include "Comum/Tarefas/DadosTarefa.h"

namespace velmarith {

struct TEntradaSaida {
  std::istream& Entrada;
  std::ostream& Saida;
  bool EntradaTerminal = false;
  // Reads a password typed on the terminal without echo.
  std::function<std::string(const std::string& APergunta)> LerSenhaTerminal;
};

void ExecutarComando(const TArgumentosTarefas& AArgumentos, const std::string& ADiretorio,
                     TEntradaSaida& ES);

// An INI section as text (a "[...]" line, "chave=valor" lines, ";" and "#"
// comments): its values as the INI reader takes them (blanks around and one
// pair of enclosing quotes removed), keys in lower case. Raises on a line it
// does not understand, an unknown key or a second section.
TValoresSecao LerSecaoIni(std::istream& AEntrada);

}  // namespace velmarith
