/*
 * Finds the keys that an OpenSSH known_hosts text records for one server and port, and writes
 * chosen keys back as lines. ChavesDoHost builds the name the way known_hosts writes it, splits
 * each line into host field, type and key, and keeps lines whose host field matches. Hashed fields
 * are checked with HMAC-SHA1 and plain ones with wildcard patterns that may be negated.
 * OrdenarParaOferta sorts the matches by a fixed type preference, and LinhasHostsConhecidos writes
 * them under the plain name. TipoDaChave and ImpressaoDigital read a key blob's type and SHA-256
 * fingerprint. Base64 goes through OpenSSL, and DeBase64 accepts only the canonical encoding.
 */
#include "Remoto/HostsConhecidos.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>

namespace velmarith::remoto {
namespace {

std::string Minusculas(std::string ATexto) {
  std::transform(ATexto.begin(), ATexto.end(), ATexto.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ATexto;
}

// "*" any run of characters, "?" exactly one; iterative, so a hostile
// pattern costs at most length times length steps.
bool Casa(const std::string& ATexto, const std::string& APadrao) {
  // estrela is the position of the last "*" seen, and marca is the text position that star
  // currently reaches. On a mismatch the star takes one more character and matching resumes after
  // it. For example, "*.ex" against "a.ex" fails "." against "a", then retries from t=1 and
  // matches.
  size_t t = 0, p = 0, estrela = std::string::npos, marca = 0;
  while (t < ATexto.size()) {
    if (p < APadrao.size() && (APadrao[p] == '?' || APadrao[p] == ATexto[t])) {
      ++t;
      ++p;
    } else if (p < APadrao.size() && APadrao[p] == '*') {
      estrela = p++;
      marca = t;
    } else if (estrela != std::string::npos) {
      p = estrela + 1;
      t = ++marca;
    } else {
      return false;
    }
  }
  while (p < APadrao.size() && APadrao[p] == '*') ++p;
  return p == APadrao.size();
}

// "|1|salt|hash": HMAC-SHA1 of the name under the salt.
bool CasaHash(const std::string& ANome, const std::string& ACampo) {
  // Searching from 3 skips the "|1|" prefix: the salt lies between it and the next "|", and the
  // hash lies after that.
  const auto barra = ACampo.find('|', 3);
  if (barra == std::string::npos) return false;
  const std::string sal = DeBase64(ACampo.substr(3, barra - 3));
  const std::string esperado = DeBase64(ACampo.substr(barra + 1));
  // An HMAC-SHA1 value is 20 bytes, so any other length cannot match.
  if (sal.empty() || esperado.size() != 20) return false;
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (!HMAC(EVP_sha1(), sal.data(), static_cast<int>(sal.size()),
            reinterpret_cast<const unsigned char*>(ANome.data()), ANome.size(), resumo, &tamanho))
    return false;
  return std::string(reinterpret_cast<char*>(resumo), tamanho) == esperado;
}

// The host field of a line against the looked-up name: a hashed name, or a
// comma list where one negated pattern that matches rules the line out.
bool CasaHosts(const std::string& ANome, const std::string& ACampo) {
  // For a port other than 22, a hashed field is compared against the bracketed name "[host]:port".
  if (ACampo.starts_with("|1|")) return CasaHash(ANome, ACampo);
  bool casou = false;
  std::istringstream padroes(ACampo);
  for (std::string padrao; std::getline(padroes, padrao, ',');) {
    const bool negado = padrao.starts_with('!');
    if (negado) padrao.erase(0, 1);
    // Patterns are lower-cased to match the lower-cased name. Empty entries, as in "a,,b", are
    // skipped.
    if (padrao.empty() || !Casa(ANome, Minusculas(padrao))) continue;
    // A matching negation rules the line out wherever it stands. For example, "*.ex,!a.ex" gives
    // false for "a.ex".
    if (negado) return false;
    casou = true;
  }
  return casou;
}

int Ordem(const std::string& ATipo) {
  static const char* const ordem[] = {
      "ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521", "ssh-rsa",
      "ssh-dss"};
  // The index is the preference, with ed25519 first. Any other type gets 6, which TipoSuportado
  // refuses.
  for (int i = 0; i < 6; ++i)
    if (ATipo == ordem[i]) return i;
  return 6;
}

// The fields of a line: host patterns, type, key (a marker line, a comment
// or a malformed line gives false).
bool Campos(const std::string& ALinha, std::string& AHosts, TChaveHost& AChave) {
  std::istringstream campos(ALinha);
  // Blank lines fail the first read. Lines that start with "@" (OpenSSH's @cert-authority and
  // @revoked markers) are skipped entirely.
  if (!(campos >> AHosts) || AHosts.starts_with('#') || AHosts.starts_with('@')) return false;
  // A key field that is not canonical base64 makes the line malformed.
  return static_cast<bool>(campos >> AChave.Tipo >> AChave.Chave) &&
         !DeBase64(AChave.Chave).empty();
}

}  // namespace

std::string NomeHostConhecido(const std::string& AServidor, int APorta) {
  const std::string nome = Minusculas(AServidor);
  // Port 22 is written bare; otherwise ("Host.Ex", 2222) gives "[host.ex]:2222".
  return APorta == 22 ? nome : "[" + nome + "]:" + std::to_string(APorta);
}

std::vector<TChaveHost> ChavesDoHost(const std::string& AConteudo, const std::string& AServidor,
                                     int APorta) {
  const std::string nome = NomeHostConhecido(AServidor, APorta);
  std::vector<TChaveHost> chaves;
  std::istringstream linhas(AConteudo);
  for (std::string linha; std::getline(linhas, linha);) {
    std::string hosts;
    TChaveHost chave;
    if (Campos(linha, hosts, chave) && CasaHosts(nome, hosts)) chaves.push_back(chave);
  }
  return chaves;
}

bool TemAlgumaChave(const std::string& AConteudo) {
  std::istringstream linhas(AConteudo);
  for (std::string linha; std::getline(linhas, linha);) {
    std::string hosts;
    TChaveHost chave;
    // A well-formed line for any host counts.
    if (Campos(linha, hosts, chave)) return true;
  }
  return false;
}

bool TipoSuportado(const std::string& ATipo) { return Ordem(ATipo) < 6; }

std::vector<TChaveHost> OrdenarParaOferta(std::vector<TChaveHost> AChaves) {
  // Keys are stable-sorted, so keys of the same type keep their file order, and unsupported types
  // go last.
  std::stable_sort(AChaves.begin(), AChaves.end(), [](const TChaveHost& A, const TChaveHost& B) {
    return Ordem(A.Tipo) < Ordem(B.Tipo);
  });
  return AChaves;
}

std::string LinhasHostsConhecidos(const std::string& AServidor, int APorta,
                                  const std::vector<TChaveHost>& AChaves) {
  std::string linhas;
  for (const auto& chave : AChaves)
    linhas += NomeHostConhecido(AServidor, APorta) + " " + chave.Tipo + " " + chave.Chave + "\n";
  return linhas;
}

std::string TipoDaChave(const std::string& ABlob) {
  if (ABlob.size() < 4) return "";
  const auto* b = reinterpret_cast<const unsigned char*>(ABlob.data());
  // The SSH wire format starts with a 4-byte big-endian length followed by the type text. For
  // example, length 11 followed by "ssh-ed25519" gives "ssh-ed25519".
  const uint32_t tamanho =
      (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  // A length of zero, over 64, or past the end of the blob gives "".
  if (tamanho == 0 || tamanho > 64 || tamanho > ABlob.size() - 4) return "";
  return ABlob.substr(4, tamanho);
}

std::string ImpressaoDigital(const std::string& ABlob) {
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  EVP_Digest(ABlob.data(), ABlob.size(), resumo, &tamanho, EVP_sha256(), nullptr);
  std::string texto = Base64(std::string(reinterpret_cast<char*>(resumo), tamanho));
  while (texto.ends_with('=')) texto.pop_back();
  return "SHA256:" + texto;
}

std::string Base64(const std::string& ABytes) {
  // This allows 4 characters per started 3-byte group, plus the NUL that EVP_EncodeBlock writes.
  // Resizing to the returned count drops that NUL.
  std::string texto(4 * ((ABytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(texto.data()),
                                reinterpret_cast<const unsigned char*>(ABytes.data()),
                                static_cast<int>(ABytes.size()));
  texto.resize(static_cast<size_t>(n));
  return texto;
}

std::string DeBase64(const std::string& ATexto) {
  // Empty text, lengths that are not a multiple of 4, and text over 65536 characters give "".
  if (ATexto.empty() || ATexto.size() % 4 != 0 || ATexto.size() > 1 << 16) return "";
  std::string bytes(ATexto.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(ATexto.data()),
                                static_cast<int>(ATexto.size()));
  if (n < 0) return "";
  size_t tamanho = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (size_t i = ATexto.size(); i > 0 && ATexto[i - 1] == '=' && tamanho > 0; --i) --tamanho;
  bytes.resize(tamanho);
  // EVP_DecodeBlock also takes "=" in the middle ("o=BB") and bits left
  // over after the last byte ("QR=="); OpenSSH refuses both, and so do we:
  // only the one text that encodes these bytes is base64.
  if (Base64(bytes) != ATexto) return "";
  return bytes;
}

}  // namespace velmarith::remoto
