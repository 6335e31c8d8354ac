#pragma once
// How the service stands among the system's services: its names, its
// program and how long a stop may take. The registration switches and the
// unit file and init script of the installation package are all made from
// this one description.

#include <chrono>
#include <string>

#include "Comum/IniFile.h"
#include "Plataforma/HospedeiroServico.h"

namespace velmarith {

// A running database job gets this long to finish once the service is asked
// to stop; then it is asked to stop early and gets the grace to clean up.
inline constexpr std::chrono::minutes ESPERA_TAREFAS{5};
inline constexpr std::chrono::seconds GRACA_TAREFAS{60};

// The service "Velmarith_Backup" running the program AExecutavel (full path)
// on the INI files of APastaDados (by default this program's own folder of
// INI files: beside it, or the package's data folder).
plataforma::TRegistroServico RegistroServico(
    const std::string& AExecutavel, const std::string& APastaDados = PastaArquivosConfiguracao());

}  // namespace velmarith
