#pragma once
// Runs a program for a test with AEntrada on its standard input, and keeps
// its standard output and standard error apart (a command-line program's
// result and its reasons).

#include <string>
#include <vector>

namespace velmarith::testes {

struct TResultadoComando {
  int Codigo = -1;  // exit code; -1 when it could not run or was killed
  std::string Saida, Erro;
};

TResultadoComando ExecutarComEntrada(const std::vector<std::string>& AArgumentos,
                                     const std::string& AEntrada = "");

}  // namespace velmarith::testes
