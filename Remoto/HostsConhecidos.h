#pragma once
// The known-hosts file of the SFTP destination, in OpenSSH's format: which
// keys it lists for a server, the line that adds one, and a key's
// fingerprint as OpenSSH prints it. The file is the administrator's (or made
// by ssh-keyscan): any line may be malformed and is then skipped.

#include <string>
#include <vector>

namespace velmarith::remoto {

struct TChaveHost {
  std::string Tipo;   // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
  std::string Chave;  // the key blob as the file has it (base64)
};

// The name OpenSSH looks the server up by: "host", or "[host]:port" when the
// port is not 22.
std::string NomeHostConhecido(const std::string& AServidor, int APorta);

// The keys AConteudo lists for the server, in the file's order: plain names,
// patterns ("*", "?", "!" for a name that must not match) and hashed names
// ("|1|salt|hash"). Lines marked @cert-authority or @revoked are not keys of
// the host and are skipped.
std::vector<TChaveHost> ChavesDoHost(const std::string& AConteudo, const std::string& AServidor,
                                     int APorta);

// Whether AConteudo has at least one line that names a host and a key.
bool TemAlgumaChave(const std::string& AConteudo);

// The order the client offers host-key types in: ed25519, then ECDSA (256,
// 384, 521), then RSA and DSA; types the client cannot check come last.
// Stable: keys of one type keep their order.
std::vector<TChaveHost> OrdenarParaOferta(std::vector<TChaveHost> AChaves);

// The known-hosts lines of the server for these keys, the first key first.
std::string LinhasHostsConhecidos(const std::string& AServidor, int APorta,
                                  const std::vector<TChaveHost>& AChaves);

// Whether the client can check a key of this type (what it can offer).
bool TipoSuportado(const std::string& ATipo);

// The key blob's type (the name it begins with); "" when malformed.
std::string TipoDaChave(const std::string& ABlob);

// "SHA256:" and the unpadded base64 of the blob's SHA-256, as
// ssh-keygen -l and ssh print it.
std::string ImpressaoDigital(const std::string& ABlob);

std::string Base64(const std::string& ABytes);
// "" when the text is not base64 as Base64 writes it (padding only at the
// end, no bits left over).
std::string DeBase64(const std::string& ATexto);

}  // namespace velmarith::remoto
