#pragma once
// Platform layer: starting, listing and ending processes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmarith::plataforma {

// Splits a command line the way the Windows command line is split: blanks
// separate arguments, double quotes group (a doubled quote inside quotes is
// one quote), backslashes before a quote escape it. A whole line that names
// an existing file is one program path.
std::vector<std::string> DividirLinhaComando(const std::string& ALinha);

// Starts the command without a shell and without a terminal: program searched
// on PATH, standard streams on /dev/null, the caller's environment and
// directory. Returns the pid, or nothing when it cannot be started.
std::optional<int> IniciarProcesso(const std::string& ALinhaComando);

// Waits, without a time limit, until the process ends.
void AguardarProcesso(int APid);
// Whether the child APid has ended (then it is reaped); never waits.
bool ProcessoTerminou(int APid);
// Ends (SIGKILL) the process group APid leads: a command started by
// IniciarProcesso with whatever it started. False when none is left.
bool EncerrarGrupoProcessos(int APid);

struct TProcesso {
  uint32_t Pid;
  std::string NomeImagem;  // file name of /proc/PID/exe, else of argv[0]
};

// Snapshot of the running processes; empty when none can be taken.
std::vector<TProcesso> ListarProcessos();

// Ends the process (SIGKILL). False when it no longer exists or may not be
// signalled; raises EOSError for any other refusal.
bool EncerrarProcesso(uint32_t APid);

// This process's identifier.
int64_t ProcessoAtual();

}  // namespace velmarith::plataforma
