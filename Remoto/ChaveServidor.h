#pragma once
// The SFTP server's host key, for an administrator setting up a destination:
// which key the server shows (type and SHA256 fingerprint, as ssh prints
// them), whether the destination's known-hosts file knows it, and the line
// that adds it once the administrator has compared the fingerprint with the
// server's own (ssh-keygen -lf /etc/ssh/ssh_host_*_key.pub on the server).
// Used by the task editor's connection test and the command line; nothing
// here is ever called by a backup run, which only trusts the file.

#include <string>

#include "Remoto/ClienteRemoto.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith {

enum class TSituacaoChave {
  Conhecida,     // the file lists this very key for the server
  Desconhecida,  // the file lists no key of this type for the server
  Divergente     // the file lists another key of this type: changed, or not the server
};

struct TChaveServidor {
  std::string Tipo;              // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
  std::string Chave;             // the key blob in base64, as known_hosts has it
  std::string ImpressaoDigital;  // "SHA256:..."
  TSituacaoChave Situacao = TSituacaoChave::Desconhecida;
};

// The known-hosts file of an SFTP destination: its own, else the
// installation's known_hosts.
std::string ArquivoHostsConhecidos(const TDestinoRemoto& ADestino);

// Connects to the destination's SFTP server and takes the key it shows,
// offering first the types the known-hosts file lists for it; no login is
// made. The file may be missing or lack the server. Raises EvmErro when the
// destination is not SFTP or the server cannot be reached. Any thread; it
// blocks for the connection (AOpcoes.Interromper stops it).
TChaveServidor ConsultarChaveServidor(const TDestinoRemoto& ADestino,
                                      const TOpcoesEnvio& AOpcoes = {});

// Appends the server's line for AChave to the destination's known-hosts
// file (made when missing). Raises EvmErro for a key that is not
// Desconhecida: a known key needs no line, and a key that differs from the
// listed one is replaced by hand, never by a confirmation.
void RegistrarChaveServidor(const TDestinoRemoto& ADestino, const TChaveServidor& AChave);

}  // namespace velmarith
