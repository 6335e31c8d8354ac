/*
 * Builds the failure mail as raw MIME text. MontarMensagemEmail writes the headers and a
 * multipart/mixed body: first the HTML part in quoted-printable, then one base64 part per
 * attachment, each opened by the boundary, with the whole closed by the boundary followed by "--".
 * DividirDestinatarios and EscaparHtml prepare its inputs, while DataRfc2822 and TipoMime fill the
 * Date header and each attachment's Content-Type.
 */
#include "Comum/MensagemEmail.h"

#include <ctime>

#include "Comum/untUtil.h"

namespace velmarith {
namespace {

// Upper-case digits, as quoted-printable writes its "=XX" escapes.
constexpr const char* HEX = "0123456789ABCDEF";

std::string DataRfc2822() {
  const std::time_t agora = std::time(nullptr);
  // gmtime_r gives UTC, so the zone written is always +0000 whatever the host's zone.
  std::tm utc{};
  ::gmtime_r(&agora, &utc);
  char texto[64];
  std::strftime(texto, sizeof texto, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return texto;
}

// Only the text after the last '.' counts, compared case-sensitively, so "a.TXT" and a name
// without a dot both fall to application/octet-stream.
std::string TipoMime(const std::string& ANome) {
  const size_t ponto = ANome.rfind('.');
  const std::string extensao = ponto == std::string::npos ? "" : ANome.substr(ponto + 1);
  if (extensao == "txt" || extensao == "log" || extensao == "sql") return "text/plain";
  if (extensao == "html" || extensao == "htm") return "text/html";
  if (extensao == "zip") return "application/zip";
  if (extensao == "pdf") return "application/pdf";
  return "application/octet-stream";
}

}  // namespace

std::string EscaparHtml(const std::string& ATexto) {
  std::string saida;
  saida.reserve(ATexto.size());
  for (const char c : ATexto) {
    switch (c) {
      case '&':
        saida += "&amp;";
        break;
      case '<':
        saida += "&lt;";
        break;
      case '>':
        saida += "&gt;";
        break;
      case '"':
        saida += "&quot;";
        break;
      case '\'':
        saida += "&#39;";
        break;
      default:
        saida += c;
    }
  }
  return saida;
}

std::vector<std::string> DividirDestinatarios(const std::string& ADestinatarios) {
  std::vector<std::string> itens;
  std::string atual;
  // The appended ";" flushes the last item, so no step is needed after the loop; "a@x; b@y;;"
  // gives "a@x" and "b@y".
  for (const char c : ADestinatarios + ";") {
    if (c == ' ') continue;
    if (c == ';' || static_cast<unsigned char>(c) < 0x20) {
      if (!atual.empty()) itens.push_back(atual);
      atual.clear();
    } else {
      atual += c;
    }
  }
  return itens;
}

// Output lines stay within 76 characters and CR LF pairs are kept as hard line breaks. Bytes
// outside printable ASCII, "=", and a lone CR or LF become "=XX".
std::string CodificarQuotedPrintable(const std::string& ATexto) {
  std::string saida;
  size_t coluna = 0;
  auto acrescentar = [&](const std::string& APedaco) {
    if (coluna + APedaco.size() > 75) {  // soft line break keeps lines within 76
      saida += "=\r\n";
      coluna = 0;
    }
    saida += APedaco;
    coluna += APedaco.size();
  };
  for (size_t i = 0; i < ATexto.size(); ++i) {
    const auto c = static_cast<unsigned char>(ATexto[i]);
    // Only a CR LF pair is a line end; a lone CR or LF is escaped below as =0D or =0A.
    if (c == '\r' && i + 1 < ATexto.size() && ATexto[i + 1] == '\n') {
      saida += "\r\n";
      coluna = 0;
      ++i;
      continue;
    }
    // A space or tab just before a line end, or at the text's end, is escaped, since trailing
    // blanks may be stripped in transit: "a \r\n" gives "a=20\r\n".
    const bool fimDeLinha = i + 1 == ATexto.size() || ATexto[i + 1] == '\r';
    const bool literal = (c >= 33 && c <= 126 && c != '=') || (c == ' ' && !fimDeLinha) ||
                         (c == '\t' && !fimDeLinha);
    if (literal) {
      acrescentar(std::string(1, static_cast<char>(c)));
    } else {
      // The escape is added as one piece, so a soft break never splits it.
      acrescentar(std::string{'=', HEX[c >> 4], HEX[c & 15]});
    }
  }
  return saida;
}

std::string CodificarBase64(const std::string& ABytes) {
  static constexpr const char* ALFABETO =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string saida;
  size_t naLinha = 0;
  // Each group of three bytes gives four characters, and a short last group is padded with "=":
  // "ab" gives "YWI=".
  for (size_t i = 0; i < ABytes.size(); i += 3) {
    uint32_t bloco = static_cast<unsigned char>(ABytes[i]) << 16;
    if (i + 1 < ABytes.size()) bloco |= static_cast<unsigned char>(ABytes[i + 1]) << 8;
    if (i + 2 < ABytes.size()) bloco |= static_cast<unsigned char>(ABytes[i + 2]);
    saida += ALFABETO[(bloco >> 18) & 63];
    saida += ALFABETO[(bloco >> 12) & 63];
    saida += i + 1 < ABytes.size() ? ALFABETO[(bloco >> 6) & 63] : '=';
    saida += i + 2 < ABytes.size() ? ALFABETO[bloco & 63] : '=';
    // Nineteen groups make a 76-character line, which is then ended by CR LF.
    if ((naLinha += 4) == 76) {
      saida += "\r\n";
      naLinha = 0;
    }
  }
  // A partial last line is ended too; empty input gives an empty string.
  if (naLinha > 0) saida += "\r\n";
  return saida;
}

std::string MontarMensagemEmail(const std::string& ARemetente,
                                const std::vector<std::string>& ADestinatarios,
                                const std::string& ACorpoHtml, const std::vector<TAnexo>& AAnexos) {
  std::string guid = TvmUtil::CreateGuid();
  // The GUID text without its first and last characters serves both as the boundary and as the
  // Message-ID.
  const std::string fronteira = "=_velmarith_" + guid.substr(1, guid.size() - 2);
  std::string para;
  for (const auto& destinatario : ADestinatarios) {
    // Each address after the first goes on a continuation line (CR LF then a space), which folds
    // the To header.
    para += (para.empty() ? "" : ",\r\n ") + destinatario;
  }
  std::string m;
  m += "Date: " + DataRfc2822() + "\r\n";
  m += "From: \"" + std::string(NOME_REMETENTE_EMAIL) + "\" <" + ARemetente + ">\r\n";
  m += "To: " + para + "\r\n";
  m += "Subject: " + std::string(ASSUNTO_EMAIL) + "\r\n";
  m += "Message-ID: <" + guid.substr(1, guid.size() - 2) + "@velmarith-backup>\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + fronteira + "\"\r\n\r\n";
  m += "--" + fronteira + "\r\n";
  m += "Content-Type: text/html; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: quoted-printable\r\n";
  m += "Content-Disposition: inline\r\n";
  m += "Content-Description: HTML text\r\n\r\n";
  // The body gets a CR LF of its own, so the encoded text ends on a line end before the CR LF that
  // precedes the next boundary line.
  m += CodificarQuotedPrintable(ACorpoHtml + "\r\n") + "\r\n";
  for (const auto& anexo : AAnexos) {
    m += "--" + fronteira + "\r\n";
    m += "Content-Type: " + TipoMime(anexo.Nome) + "; name=\"" + anexo.Nome + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: inline; filename=\"" + anexo.Nome + "\"\r\n\r\n";
    // Non-empty base64 output already ends with CR LF, so the next boundary starts on a new line.
    m += CodificarBase64(anexo.Bytes);
  }
  m += "--" + fronteira + "--\r\n";
  return m;
}

}  // namespace velmarith
