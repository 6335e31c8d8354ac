#pragma once
// A real SMTP server with implicit TLS and login on loopback (aiosmtpd), with
// a CA and a certificate for "localhost" made on the spot. While it lives,
// VELMARITH_ETC points at a folder whose email.ini names it as the mail
// account.

#include <string>
#include <vector>

#include "PastaTemporaria.h"

namespace velmarith::testes {

struct TMensagemRecebida {
  std::string Remetente;
  std::vector<std::string> Destinatarios;
  std::string Dados;
};

class TServidorSmtp {
 public:
  static constexpr const char* REMETENTE = "backup@velmarith.test";
  static constexpr const char* SENHA = "s3nha-do-smtp";

  TServidorSmtp();
  ~TServidorSmtp();
  TServidorSmtp(const TServidorSmtp&) = delete;
  TServidorSmtp& operator=(const TServidorSmtp&) = delete;

  int Porta() const { return FPorta; }
  const std::string& PastaInstalacao() const { return FPastaEtc; }
  // Rewrites email.ini; ACa empty: the CA that signed the server.
  void ConfigurarConta(const std::string& ASenha, const std::string& ACa = "",
                       const std::string& AServidor = "localhost");
  std::string CaAlheia() const { return FPasta / "outra-ca.pem"; }
  // Messages accepted so far, waiting up to ASegundos for at least AMinimo.
  std::vector<TMensagemRecebida> Mensagens(size_t AMinimo = 0, int ASegundos = 10) const;

 private:
  TPastaTemporaria FPasta;
  std::string FPastaEtc;
  int FPorta = 0;
  int FPid = -1;
};

}  // namespace velmarith::testes
