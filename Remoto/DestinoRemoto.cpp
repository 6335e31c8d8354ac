/*
 * Converts a task's stored off-site destination keys into a TDestinoRemoto and back, and checks
 * the server name before it goes into URLs or known_hosts lines. LerDestinoRemoto pulls each key
 * through the caller's reader: it trims and upper-cases only the protocol, accepts the port and
 * limit only as plain digit strings, fills in a default region and unscrambles the password.
 * ChavesDestinoRemoto writes the same thirteen keys in the same order, with the password
 * scrambled, and RotulosDestinoRemoto gives those keys labels. ValidarServidorRemoto lets through
 * an empty name, a dotted host name or IPv6-shaped text, and throws on anything else.
 */
#include "Remoto/DestinoRemoto.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

std::string Maiusculas(std::string ATexto) {
  std::transform(ATexto.begin(), ATexto.end(), ATexto.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ATexto;
}

std::string Aparar(const std::string& ATexto) {
  const auto inicio = ATexto.find_first_not_of(" \t");
  // Empty or all-blank text gives "", since there is no first non-blank character.
  if (inicio == std::string::npos) return "";
  // The length runs from the first non-blank to the last one inclusive, so " sftp\t" becomes
  // "sftp".
  return ATexto.substr(inicio, ATexto.find_last_not_of(" \t") - inicio + 1);
}

int64_t Inteiro(const std::string& ATexto, int64_t APadrao) {
  // Anything over 12 characters is refused, so std::stoll cannot overflow. Signs, blanks and other
  // non-digits also give APadrao, so "-5" or " 80" fall back to the default.
  if (ATexto.empty() || ATexto.size() > 12) return APadrao;
  if (!std::all_of(ATexto.begin(), ATexto.end(), [](unsigned char c) { return std::isdigit(c); }))
    return APadrao;
  return std::stoll(ATexto);
}

}  // namespace

int TDestinoRemoto::PortaEfetiva() const {
  // Any positive port is used as it is. The default of 443 also covers Nenhum and Desconhecido.
  if (Porta > 0) return Porta;
  switch (Protocolo) {
    case TProtocoloRemoto::Sftp:
      return 22;
    case TProtocoloRemoto::Ftps:
      return 21;
    default:
      return 443;
  }
}

std::string NomeProtocolo(TProtocoloRemoto AProtocolo) {
  switch (AProtocolo) {
    case TProtocoloRemoto::Sftp:
      return "SFTP";
    case TProtocoloRemoto::Ftps:
      return "FTPS";
    case TProtocoloRemoto::S3:
      return "S3";
    // Nenhum and Desconhecido both map to the empty name.
    default:
      return "";
  }
}

TProtocoloRemoto ProtocoloPorNome(const std::string& ANome) {
  const std::string nome = Maiusculas(Aparar(ANome));
  // Blanks alone count as no protocol. Any other unmatched text, such as "ftp", gives
  // Desconhecido.
  if (nome.empty()) return TProtocoloRemoto::Nenhum;
  if (nome == "SFTP") return TProtocoloRemoto::Sftp;
  if (nome == "FTPS") return TProtocoloRemoto::Ftps;
  if (nome == "S3") return TProtocoloRemoto::S3;
  return TProtocoloRemoto::Desconhecido;
}

TDestinoRemoto LerDestinoRemoto(const TLeitorChave& ALer) {
  TDestinoRemoto d;
  d.NomeProtocoloLido = ALer("remoto_protocolo", "");
  d.Protocolo = ProtocoloPorNome(d.NomeProtocoloLido);
  // Read also without a protocol: the editor keeps a destination switched
  // off as it was, ready to be switched on again.
  d.Servidor = ALer("remoto_servidor", "");
  const int64_t porta = Inteiro(ALer("remoto_porta", ""), 0);
  // An out-of-range port becomes 0, meaning the protocol's own. For example, "70000" ends up as
  // port 22 under SFTP.
  d.Porta = porta > 0 && porta < 65536 ? static_cast<int>(porta) : 0;
  d.Pasta = ALer("remoto_pasta", "");
  d.Bucket = ALer("remoto_bucket", "");
  d.Regiao = ALer("remoto_regiao", "");
  if (d.Regiao.empty()) d.Regiao = "us-east-1";
  // Only the exact text "Sim" is true, so "sim" is false. A missing key defaults to "Sim" and so
  // to true.
  d.EstiloCaminho = ALer("remoto_estilo_caminho", "Sim") == "Sim";
  d.Usuario = ALer("remoto_usuario", "");
  d.Senha = TvmUtil::DecodeString(ALer("remoto_senha", ""));
  d.ChavePrivada = ALer("remoto_chave_privada", "");
  d.HostsConhecidos = ALer("remoto_hosts_conhecidos", "");
  d.CertificadosCa = ALer("remoto_certificados_ca", "");
  d.LimiteKBps = Inteiro(ALer("remoto_limite_kbps", ""), 0);
  return d;
}

std::vector<std::pair<std::string, std::string>> ChavesDestinoRemoto(const TDestinoRemoto& D) {
  // Zero port and zero limit are written as empty, which LerDestinoRemoto reads back as 0.
  return {{"remoto_protocolo", NomeProtocolo(D.Protocolo)},
          {"remoto_servidor", D.Servidor},
          {"remoto_porta", D.Porta > 0 ? std::to_string(D.Porta) : ""},
          {"remoto_pasta", D.Pasta},
          {"remoto_bucket", D.Bucket},
          {"remoto_regiao", D.Regiao},
          {"remoto_estilo_caminho", D.EstiloCaminho ? "Sim" : "Não"},
          {"remoto_usuario", D.Usuario},
          {"remoto_senha", TvmUtil::EncodeString(D.Senha)},
          {"remoto_chave_privada", D.ChavePrivada},
          {"remoto_hosts_conhecidos", D.HostsConhecidos},
          {"remoto_certificados_ca", D.CertificadosCa},
          {"remoto_limite_kbps", D.LimiteKBps > 0 ? std::to_string(D.LimiteKBps) : ""}};
}

const std::vector<TRotuloChave>& RotulosDestinoRemoto() {
  // The table is built once, on the first call. Only remoto_senha carries the password flag.
  static const std::vector<TRotuloChave> ROTULOS = {
      {"remoto_protocolo", "Cópia externa - protocolo"},
      {"remoto_servidor", "Cópia externa - servidor"},
      {"remoto_porta", "Cópia externa - porta"},
      {"remoto_pasta", "Cópia externa - pasta"},
      {"remoto_bucket", "Cópia externa - bucket"},
      {"remoto_regiao", "Cópia externa - região"},
      {"remoto_estilo_caminho", "Cópia externa - bucket no caminho"},
      {"remoto_usuario", "Cópia externa - usuário"},
      {"remoto_senha", "Cópia externa - senha", true},
      {"remoto_chave_privada", "Cópia externa - chave privada"},
      {"remoto_hosts_conhecidos", "Cópia externa - hosts conhecidos"},
      {"remoto_certificados_ca", "Cópia externa - certificados da CA"},
      {"remoto_limite_kbps", "Cópia externa - limite de envio (KiB/s)"},
  };
  return ROTULOS;
}

namespace {

bool NomeHostValido(std::string_view ANome) {
  if (ANome.empty() || ANome.size() > 253) return false;
  for (size_t inicio = 0;;) {
    // The min turns a missing dot (npos) into the end of the string, so the last label is the rest
    // of the name.
    const size_t fim = std::min(ANome.find('.', inicio), ANome.size());
    const std::string_view rotulo = ANome.substr(inicio, fim - inicio);
    // An empty label, as in "a..b", ".a" or "a.", rejects the name.
    if (rotulo.empty() || rotulo.size() > 63 || rotulo.front() == '-') return false;
    for (const char c : rotulo)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    if (fim == ANome.size()) return true;
    inicio = fim + 1;
  }
}

bool EnderecoIpv6Valido(std::string_view AEndereco) {
  // At most one pair of surrounding brackets is stripped.
  if (AEndereco.size() >= 2 && AEndereco.front() == '[' && AEndereco.back() == ']')
    AEndereco = AEndereco.substr(1, AEndereco.size() - 2);
  // Only the character set, one colon and a 45-character limit are checked, not the group layout.
  // So "::1" and "[fe80::1]" pass, while "fe80::1%eth0" fails on "%".
  if (AEndereco.find(':') == std::string_view::npos || AEndereco.size() > 45) return false;
  for (const char c : AEndereco)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  return true;
}

}  // namespace

void ValidarServidorRemoto(const TDestinoRemoto& ADestino) {
  const std::string& s = ADestino.Servidor;
  // An empty server is accepted here.
  if (s.empty() || NomeHostValido(s) || EnderecoIpv6Valido(s)) return;
  throw EvmErro("Servidor da cópia externa inválido: \"" + s +
                "\". Informe só o nome do servidor ou o seu endereço IP (a porta tem campo "
                "próprio)");
}

}  // namespace velmarith
