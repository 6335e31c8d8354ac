#pragma once
// Pieces shared by the service control back ends of this platform.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Plataforma/ControleServicos.h"
#include "Plataforma/Erros.h"

namespace velmarith::plataforma {

// A refused operation of the service control, formatted as every system
// error is ("System Error.  Code: %d.\r\n%s"), with a text that says more
// than the bare errno text would.
EOSError ErroServico(int ACodigo, const std::string& ATexto);

std::unique_ptr<IControleServicos> AbrirControleSystemd(const std::string& AEnderecoBarramento,
                                                        std::chrono::milliseconds ALimiteEspera);
std::unique_ptr<IControleServicos> AbrirControleScriptsInit(
    std::chrono::milliseconds ALimiteEspera);

// Runs AArgumentos[0] with its arguments, no shell in between, in a session
// of its own, standard streams on /dev/null, none of our other descriptors,
// default signal handling and a plain PATH. Returns its exit status (128 +
// signal when a signal ended it). Past ALimite the program and its process
// group are killed and EOSError (ETIMEDOUT) is raised; a program that cannot
// be started raises EOSError.
int ExecutarPrograma(const std::vector<std::string>& AArgumentos,
                     std::chrono::milliseconds ALimite);

}  // namespace velmarith::plataforma
