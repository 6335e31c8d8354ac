#pragma once
// Platform layer: serving in the foreground until the stop request, and
// registering the program as a system service.

#include <functional>
#include <string>

namespace velmarith::plataforma {

// Holds SIGTERM and SIGINT back from now on, in this thread and every thread
// it starts, until ServirAteParada takes them. Called first thing, so that a
// stop request during start-up is served as a stop, not as a kill, and never
// lands in a worker thread.
void AdiarPedidosParada();

// Tells whoever started the service (systemd with Type=notify, or the init
// script's start-stop-daemon --notify-await) that it now serves, or that it
// will not and why, so a failed start is reported as one. Nothing happens
// when no one asked (NOTIFY_SOCKET unset). Raises nothing.
void AvisarServicoPronto();
void AvisarServicoFalhou(const std::string& AMotivo);

// Calls ATick once a second on the calling thread until SIGTERM or SIGINT
// arrives. Ticks never overlap; ticks missed during a long ATick are not
// queued: at most one follows at once, then the rhythm resumes.
void ServirAteParada(const std::function<void()>& ATick);

struct TRegistroServico {
  std::string Nome;           // key name
  std::string NomeExibicao;   // description
  std::string Executavel;     // full path
  int SegundosParaParar = 0;  // how long a stop may take before it is forced
  std::string PastaDados;     // folder of its INI files: writable whatever the unit protects
};

// Registers the service for automatic start: a systemd unit where systemd
// is PID 1, an LSB init script under /etc/init.d otherwise. Raises EvmErro
// with the system's text on failure.
void InstalarServico(const TRegistroServico& ARegistro);
void DesinstalarServico(const TRegistroServico& ARegistro);

// The first of the service's files (its init script, its unit in the
// system's or the administrator's folder) that an installed package owns,
// as dpkg's database knows it (also a configuration file left by a removed
// package); empty when none exists, none is owned, or the machine has no
// dpkg. Registering or removing the service by hand would then change a
// package's files. Runs dpkg-query for each file that exists; raises nothing.
std::string ArquivoDoServicoEmPacote(const TRegistroServico& ARegistro);

// The texts written for each form, for inspection.
std::string TextoUnidadeSystemd(const TRegistroServico& ARegistro);
std::string TextoScriptInit(const TRegistroServico& ARegistro);

}  // namespace velmarith::plataforma
