#include "ProgramaComEntrada.h"

#include "PastaTemporaria.h"
#include "ProgramaExterno.h"

namespace velmarith::testes {

// Through files and a shell's redirections: the arguments still travel as
// they are ("$@"), never through the shell's parsing.
TResultadoComando ExecutarComEntrada(const std::vector<std::string>& AArgumentos,
                                     const std::string& AEntrada) {
  TPastaTemporaria pasta;
  GravarBytes(pasta / "entrada", AEntrada);
  std::vector<std::string> argumentos = {"/bin/sh", "-c",
                                         "exec \"$0\" \"$@\" <'" + pasta / "entrada" + "' >'" +
                                             pasta / "saida" + "' 2>'" + pasta / "erro" + "'"};
  argumentos.insert(argumentos.end(), AArgumentos.begin(), AArgumentos.end());
  TResultadoComando r;
  r.Codigo = ExecutarPrograma(argumentos).Codigo;
  r.Saida = LerBytes(pasta / "saida");
  r.Erro = LerBytes(pasta / "erro");
  return r;
}

}  // namespace velmarith::testes
