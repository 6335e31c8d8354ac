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
  // The file ANome of the folder APasta on this machine's disk ("" for S3).
  virtual std::string CaminhoArquivo(const std::string&, const std::string&) const { return ""; }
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
  // One host key per type in ATiposChave (ssh-keygen's -t names); the first
  // is the one known_hosts lists. ASenhaAceita: the server also takes
  // password logins (and logs each attempt).
  explicit TServidorSftp(const std::vector<std::string>& ATiposChave = {"ed25519"},
                         bool ASenhaAceita = false);
  ~TServidorSftp() override;
  TDestinoRemoto Destino(const std::string& APasta) const override;
  std::vector<std::string> Arquivos(const std::string& APasta) const override;
  std::string Conteudo(const std::string& APasta, const std::string& ANome) const override;
  std::string Nome() const override { return "SFTP"; }
  std::string CaminhoArquivo(const std::string& APasta, const std::string& ANome) const override {
    return Raiz() + APasta + "/" + ANome;
  }
  // A known-hosts file that lists another key for this server.
  std::string HostsConhecidosAlheios() const { return FPasta / "known_hosts_alheio"; }
  std::string Raiz() const { return FPasta / "remoto/"; }
  // The public host key of type ATipo ("ed25519", "rsa", ...).
  std::string ChavePublicaHost(const std::string& ATipo) const {
    return FPasta / ("host_key_" + ATipo + ".pub");
  }
  // sshd's log so far.
  std::string Registro() const { return LerBytes(FPasta / "servidor.log"); }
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
  std::string CaminhoArquivo(const std::string& APasta, const std::string& ANome) const override {
    return FPasta / ("ftp/" + APasta + "/" + ANome);
  }
  std::string CaAlheia() const { return FPasta / "outra-ca.pem"; }
};

// vsftpd (unpacked from Debian's package: installed, it would replace
// ProFTPD) with explicit TLS: anonymous logins served as "daemon" (its local
// users would be accounts of this machine; "nobody" has no home it accepts,
// and root may write the anonymous root, which it refuses), writing below
// "pub" of its anonymous root. Its listing hides
// dot files unless asked, it has no MLSD and it refuses SITE CHMOD to
// anonymous users (its umask makes files 0600).
class TServidorVsftpd final : public TServidorRemoto {
 public:
  TServidorVsftpd();
  TDestinoRemoto Destino(const std::string& APasta) const override;
  std::vector<std::string> Arquivos(const std::string& APasta) const override;
  std::string Conteudo(const std::string& APasta, const std::string& ANome) const override;
  std::string Nome() const override { return "vsftpd"; }
  std::string CaminhoArquivo(const std::string& APasta, const std::string& ANome) const override {
    return FPasta / ("raiz/pub/" + APasta + "/" + ANome);
  }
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
