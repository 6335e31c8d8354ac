#pragma once
// Copies to an off-site destination (SFTP, FTPS, S3-compatible storage)
// over libcurl.
//
// Every client streams the file from disk in small blocks (memory does not
// grow with the file), verifies the peer (SFTP: host key against the
// known-hosts file; FTPS and S3: certificate and host name), and makes the
// copy visible under its final name only once it is whole and its size
// matches: SFTP and FTPS upload under a hidden temporary name and rename it;
// S3 uploads in parts and completes the upload at the end (a failed one is
// aborted). A dropped connection is retried with growing waits; a full disk
// on the server is named as such and not retried.
// Passwords and secrets never appear in URLs, messages or arguments.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Remoto/DestinoRemoto.h"

namespace velmarith {

struct TArquivoRemoto {
  std::string Nome;
  int64_t Tamanho = -1;  // -1: not given by the listing
};

struct TOpcoesEnvio {
  int Tentativas = 4;                      // per transfer, the first included
  std::chrono::milliseconds Espera{2000};  // before the first retry; doubled after
  std::function<bool()> Interromper;       // polled while transferring: true stops
};

class TClienteRemoto {
 public:
  virtual ~TClienteRemoto() = default;
  // Uploads the local file AArquivo as ANome into the destination folder.
  virtual void Enviar(const std::string& AArquivo, const std::string& ANome) = 0;
  // The files directly in the destination folder (temporary ones included).
  virtual std::vector<TArquivoRemoto> Listar() = 0;
  virtual void Excluir(const std::string& ANome) = 0;
  // Discards the unfinished uploads of the names ADaTarefa accepts: S3's
  // multipart uploads that were never completed, whose parts the service
  // keeps (and bills) until told. Nothing for SFTP and FTPS, whose
  // leftovers are hidden files that Listar shows.
  virtual void DescartarEnviosInacabados(const std::function<bool(const std::string&)>&) {}
  // Where ANome lies, as shown to the user and kept in the history.
  virtual std::string Local(const std::string& ANome) const = 0;
};

// Raises an error naming what is missing (server, bucket, known-hosts file)
// or an unknown protocol.
std::unique_ptr<TClienteRemoto> CriarClienteRemoto(const TDestinoRemoto& ADestino,
                                                   TOpcoesEnvio AOpcoes = {});

// The hidden name a copy is uploaded under until it is whole.
std::string NomeTemporarioRemoto(const std::string& ANome);

}  // namespace velmarith
