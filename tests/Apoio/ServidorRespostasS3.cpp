/*
 * Makes TLS certificates and a www/copias folder in the temporary folder, then runs openssl
 * s_server from www so each file there is served under its relative name. Responder writes a file
 * named ?<query> inside the bucket folder, which is the file GET /copias/?query maps to.
 */
#include "ServidorRespostasS3.h"

#include <filesystem>

namespace velmarith::testes {

TServidorRespostasS3::TServidorRespostasS3() {
  const std::string d = FPasta.Caminho();
  CriarCertificadosTls(d);
  std::filesystem::create_directories(d + "www/" + BUCKET);
  // s_server serves names relative to its working folder.
  Iniciar({"/bin/sh", "-c",
           "cd '" + d + "www' && exec openssl s_server -quiet -WWW -accept 127.0.0.1:" +
               std::to_string(FPorta) + " -cert '" + d + "servidor.pem' -key '" + d +
               "servidor.key'"});
}

void TServidorRespostasS3::Responder(const std::string& AConsulta, const std::string& AResposta) {
  GravarBytes(FPasta / ("www/" + std::string(BUCKET) + "/?" + AConsulta), AResposta);
}

TDestinoRemoto TServidorRespostasS3::Destino(const std::string& APasta) const {
  TDestinoRemoto d;
  d.Protocolo = TProtocoloRemoto::S3;
  d.Servidor = "localhost";
  d.Porta = FPorta;
  d.Pasta = APasta;
  d.Bucket = BUCKET;
  d.Usuario = "chave";
  d.Senha = "segredo";
  d.EstiloCaminho = true;
  d.CertificadosCa = FPasta / "ca.pem";
  return d;
}

}  // namespace velmarith::testes
