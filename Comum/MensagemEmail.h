#pragma once
// The failure mail as it goes on the wire: headers, one HTML part in
// quoted-printable, attachments in base64.

#include <string>
#include <vector>

namespace velmarith {

struct TAnexo {
  std::string Nome;  // file name, without folder
  std::string Bytes;
};

inline constexpr const char* NOME_REMETENTE_EMAIL = "VELMARITH - BACKUP";
inline constexpr const char* ASSUNTO_EMAIL =
    "SERVICO DE BACKUP - (Mensagem automatica. Nao responder.)";

// Recipients of ADestinatarios: blanks removed, split at ";" or a control
// character, empty items skipped (a doubled or trailing ";").
std::vector<std::string> DividirDestinatarios(const std::string& ADestinatarios);

// The whole message, lines ended by CR LF. ADestinatarios are the To header's
// addresses in order.
std::string MontarMensagemEmail(const std::string& ARemetente,
                                const std::vector<std::string>& ADestinatarios,
                                const std::string& ACorpoHtml, const std::vector<TAnexo>& AAnexos);

// Text as HTML shows it literally: & < > " ' as character references. An
// error text may carry any of them (a table name, a server's reply).
std::string EscaparHtml(const std::string& ATexto);

std::string CodificarQuotedPrintable(const std::string& ATexto);
std::string CodificarBase64(const std::string& ABytes);

}  // namespace velmarith
