#pragma once
// The service program's command line: what each argument asks for, the
// usage text and the exit statuses. Reading the line starts nothing; the
// program acts on what it was told only when the whole line was understood.

#include <string>
#include <vector>

namespace velmarith {

// Exit statuses of the service program, the same for every command.
inline constexpr int SAIDA_SUCESSO = 0;
// The command failed: the run failed, the service could not start or be
// registered, the data folder could not be read.
inline constexpr int SAIDA_FALHA = 1;
inline constexpr int SAIDA_USO = 2;  // command line not understood
// /ESTADO: no service runs on the folder of the INI files.
inline constexpr int SAIDA_SERVICO_PARADO = 3;
// /ESTADO: a task's last run failed, was missed or left files out;
// /EXECUTAR: the backup was made, but left files out ("com avisos").
inline constexpr int SAIDA_TAREFA_COM_PROBLEMA = 4;

struct TOpcoesPrograma {
  bool Ajuda = false;  // --help, -h, /?, /AJUDA: the usage on standard output
  bool Instalar = false, Desinstalar = false, Silencioso = false;
  bool Executar = false, Estado = false, Json = false, Cancelar = false;
  std::string Tarefa;  // of /EXECUTAR and /CANCELAR
  // Why the line was not understood; empty when it was.
  std::string Erro;
};

// Switches start with "/" or "-" and are matched without regard to case
// ("--json" also with two dashes). No argument: serve in the foreground.
TOpcoesPrograma LerOpcoesPrograma(const std::vector<std::string>& AArgumentos);

// Every command, option, default and exit status.
extern const char* const USO_SERVICO;

}  // namespace velmarith
