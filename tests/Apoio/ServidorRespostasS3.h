#pragma once
// An S3 endpoint that answers only what a test wrote: openssl's s_server in
// its -WWW mode, over HTTPS on a loopback port of its own, sends back the
// file whose name is the request's path, query included, byte for byte as
// the client sends it (200, HTTP/1.0, the connection closed after). For the
// faults no real server makes on demand, such as a listing whose
// continuation token comes back again. GET only.

#include <string>

#include "ServidoresRemotos.h"

namespace velmarith::testes {

class TServidorRespostasS3 final : public TServidorRemoto {
 public:
  static constexpr const char* BUCKET = "copias";
  TServidorRespostasS3();
  // The answer to GET /copias/?AConsulta (the query exactly as our client
  // sorts and encodes it).
  void Responder(const std::string& AConsulta, const std::string& AResposta);
  // Path style, this server's CA trusted.
  TDestinoRemoto Destino(const std::string& APasta) const override;
  std::vector<std::string> Arquivos(const std::string&) const override { return {}; }
  std::string Conteudo(const std::string&, const std::string&) const override { return ""; }
  std::string Nome() const override { return "respostas S3"; }
};

}  // namespace velmarith::testes
