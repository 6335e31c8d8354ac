#pragma once
// Real file-transfer and object servers on loopback ports of their own, for
// the off-site copy tests: OpenSSH's sshd (host key and user key made on the
// spot, login as the running user), ProFTPD with explicit TLS (a virtual user
// with a password, certificate from a CA made with openssl) and s3rver over
// HTTPS (a bucket made at start). Each runs in its own process group, so a
// test can cut it off mid-transfer with everything it forked.

#include <string>
#include <vector>

#include "PastaTemporaria.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith::testes {

class TServidorRemoto {
 public:
  virtual ~TServidorRemoto();
  TServidorRemoto(const TServidorRemoto&) = delete;
  TServidorRemoto& operator=(const TServidorRemoto&) = delete;

  // A destination that reaches this server's folder APasta.
  virtual TDestinoRemoto Destino(const std::string& APasta) const = 0;
  // Names in the server's folder APasta (hidden ones included), sorted;
  // none when it does not exist.
  virtual std::vector<std::string> Arquivos(const std::string& APasta) const = 0;
  // Bytes of the file ANome in the server's folder APasta.
  virtual std::string Conteudo(const std::string& APasta, const std::string& ANome) const = 0;
  virtual std::string Nome() const = 0;
  // Ends the server and every connection it serves.
  void Parar();
  // Starts it again as it was (same port, same files).
  void Reiniciar() { Iniciar(FArgumentos); }
  int Porta() const { return FPorta; }

 protected:
  TServidorRemoto();
  void Iniciar(const std::vector<std::string>& AArgumentos);
  TPastaTemporaria FPasta;
  int FPorta;
  int FPid = -1;
  std::vector<std::string> FArgumentos;
};

class TServidorSftp final : public TServidorRemoto {
 public:
  TServidorSftp();
  ~TServidorSftp() override;
  TDestinoRemoto Destino(const std::string& APasta) const override;
  std::vector<std::string> Arquivos(const std::string& APasta) const override;
  std::string Conteudo(const std::string& APasta, const std::string& ANome) const override;
  std::string Nome() const override { return "SFTP"; }
  // A known-hosts file that lists another key for this server.
  std::string HostsConhecidosAlheios() const { return FPasta / "known_hosts_alheio"; }
  std::string Raiz() const { return FPasta / "remoto/"; }
};

class TServidorFtps final : public TServidorRemoto {
 public:
  static constexpr const char* USUARIO = "copias";
  static constexpr const char* SENHA = "s3nha-ftp";
  TServidorFtps();
  TDestinoRemoto Destino(const std::string& APasta) const override;
  std::vector<std::string> Arquivos(const std::string& APasta) const override;
  std::string Conteudo(const std::string& APasta, const std::string& ANome) const override;
  std::string Nome() const override { return "FTPS"; }
  std::string CaAlheia() const { return FPasta / "outra-ca.pem"; }
};

class TServidorS3 final : public TServidorRemoto {
 public:
  static constexpr const char* BUCKET = "copias-velmarith";
  TServidorS3();
  TDestinoRemoto Destino(const std::string& APasta) const override;
  std::vector<std::string> Arquivos(const std::string& APasta) const override;
  std::string Conteudo(const std::string& APasta, const std::string& ANome) const override;
  std::string Nome() const override { return "S3"; }
};

// CA and a certificate for "localhost" only (127.0.0.1 is another name) in APasta: ca.pem,
// servidor.pem, servidor.key; and an unrelated CA outra-ca.pem.
void CriarCertificadosTls(const std::string& APasta);

}  // namespace velmarith::testes
