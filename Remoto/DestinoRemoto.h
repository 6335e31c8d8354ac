#pragma once
// The off-site destination of a task: where a copy goes after it is placed
// in the local destination. Stored in the task's section of tarefas.ini,
// after the keys every task has, so older readers simply ignore it; a task
// without remoto_protocolo (or with it empty) makes no remote copy.
//
//   remoto_protocolo         "SFTP", "FTPS" or "S3"; empty: none
//   remoto_servidor          host name (S3: the endpoint; empty: AWS of the region)
//   remoto_porta             port; empty: 22, 21 or 443
//   remoto_pasta             folder on the server (S3: key prefix); relative
//                            folders start at the login folder
//   remoto_bucket            S3 bucket
//   remoto_regiao            S3 region (default us-east-1)
//   remoto_estilo_caminho    S3 path-style addressing, "Sim" or "Não"
//   remoto_usuario           login name (S3: access key id)
//   remoto_senha             scrambled: password, key passphrase or S3 secret
//   remoto_chave_privada     SFTP: private key file
//   remoto_hosts_conhecidos  SFTP: known-hosts file the server's key is checked
//                            against (empty: known_hosts of the installation)
//   remoto_certificados_ca   FTPS/S3: CA bundle (empty: the system's)
//   remoto_limite_kbps       upload limit in KiB/s; 0 or empty: none

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmarith {

// Desconhecido: a value none of the others (a hand edit); the upload then
// fails with its name rather than silently making no remote copy.
enum class TProtocoloRemoto { Nenhum, Sftp, Ftps, S3, Desconhecido };

struct TDestinoRemoto {
  TProtocoloRemoto Protocolo = TProtocoloRemoto::Nenhum;
  std::string NomeProtocoloLido;  // as stored, for the error of an unknown one
  std::string Servidor;
  int Porta = 0;  // 0: the protocol's
  std::string Pasta;
  std::string Bucket;
  std::string Regiao = "us-east-1";
  bool EstiloCaminho = true;
  std::string Usuario;
  std::string Senha;  // clear text, in memory only
  std::string ChavePrivada;
  std::string HostsConhecidos;
  std::string CertificadosCa;
  int64_t LimiteKBps = 0;

  bool Ativo() const { return Protocolo != TProtocoloRemoto::Nenhum; }
  int PortaEfetiva() const;
};

// "SFTP", "FTPS", "S3" or "" (and back, without regard to case).
std::string NomeProtocolo(TProtocoloRemoto AProtocolo);
TProtocoloRemoto ProtocoloPorNome(const std::string& ANome);

// Reads the keys through ALer(key, default); the password is unscrambled.
// Every key is read, with or without a protocol.
using TLeitorChave = std::function<std::string(const std::string&, const std::string&)>;
TDestinoRemoto LerDestinoRemoto(const TLeitorChave& ALer);

// Raises EvmErro naming the value when Servidor is neither empty, a host
// name (letters, digits, "-", "_" and "." between labels, at most 253
// characters), an IPv4 address nor an IPv6 address (with or without
// brackets). The name goes into URLs and known_hosts lines: a "/", "@",
// "#", "," or blank in it would change what they say.
void ValidarServidorRemoto(const TDestinoRemoto& ADestino);

// A stored key as the manager's detail tab shows it: its label, and whether
// its value is a password (never shown, only whether it is set).
struct TRotuloChave {
  const char* Chave;
  const char* Rotulo;
  bool Senha = false;
};

// Every key of ChavesDestinoRemoto, in the same order, with its label.
const std::vector<TRotuloChave>& RotulosDestinoRemoto();

// The keys in their stored order, the password scrambled: what the task
// editors write after the task's other keys.
std::vector<std::pair<std::string, std::string>> ChavesDestinoRemoto(
    const TDestinoRemoto& ADestino);

}  // namespace velmarith
