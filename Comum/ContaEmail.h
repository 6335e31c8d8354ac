#pragma once
// The mail account every mail goes through, kept in the installation's
// email.ini ([EMAIL] remetente, servidor, senha, porta, certificados_ca,
// senha_embaralhada). The password is read from "senha" as written by hand
// (clear) when that is not empty, else from "senha_embaralhada", which is
// how the manager stores it: scrambled as the tasks' passwords are.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace velmarith {

inline constexpr const char* ARQUIVO_EMAIL = "email.ini";

struct TContaEmail {
  std::string Remetente, Servidor, Senha, CertificadosCa;  // Senha in clear, in memory only
  int64_t Porta = 465;
};

// The account in AArquivo (empty: the installation's email.ini); a missing
// file reads as an empty account.
TContaEmail LerContaEmail(const std::string& AArquivo = {});

// Writes the account, the password scrambled and any clear one removed. A
// file that does not exist is created readable by its owner only; one that
// exists keeps its owner and mode.
void GravarContaEmail(const std::string& AArquivo, const TContaEmail& AConta);

// Sends one mail through AConta: the sender first among the recipients, then
// those of ADestinatarios. Returns the server's own reply to the message
// (e.g. "250 2.0.0 Ok: queued as ..."). A failure raises a message naming
// the server, the failed step and the server's last reply, never the
// password. The whole dialogue takes at most ALimiteSegundos; ACancelar, when
// given and set meanwhile, cuts it short.
std::string EnviarEmailPelaConta(const TContaEmail& AConta, const std::string& ADestinatarios,
                                 const std::string& AMensagem,
                                 const std::vector<std::string>& AAnexos,
                                 const std::atomic<bool>* ACancelar = nullptr,
                                 int ALimiteSegundos = 120);

}  // namespace velmarith
