#pragma once
// WinZip's AES-256 encryption of one archive entry (the AE-2 format 7-Zip,
// WinZip and Windows read): a random salt, the keys derived from the
// password and that salt (PBKDF2 with HMAC-SHA1, 1000 rounds), the data in
// AES counter mode with a little-endian counter starting at 1, and an
// HMAC-SHA1 of the encrypted data cut to 10 bytes at the end.
//
// The deflate workers encrypt here, so the slow part, deriving each entry's
// keys, runs on every core and the writer only copies the result.

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace velmarith {

// The keys derived while an archive was written, by salt, so that reading
// it back at once does not derive them again: deriving them is most of what
// reading a short AES entry costs. Bound to one password: asked with
// another, it knows nothing. Thread safe; the keys are wiped at the end.
// Holds at most LIMITE entries (about 130 bytes each): past that, reading
// back derives the keys again, so a tree of millions of small files does
// not keep gigabytes of keys.
class TChavesAesZip {
 public:
  static constexpr size_t TAMANHO_SAL = 16;
  static constexpr size_t TAMANHO_CHAVES = 32 + 32 + 2;  // AES key, HMAC key, verifier
  static constexpr size_t LIMITE = 250000;

  explicit TChavesAesZip(std::string ASenha) : FSenha(std::move(ASenha)) {}
  ~TChavesAesZip();
  TChavesAesZip(const TChavesAesZip&) = delete;
  TChavesAesZip& operator=(const TChavesAesZip&) = delete;

  void Guardar(const std::string& ASenha, const unsigned char* ASal, const unsigned char* AChaves);
  bool Buscar(const std::string& ASenha, const unsigned char* ASal, unsigned char* AChaves) const;
  // Derives and keeps the keys of ASal for this object's password (what a
  // reader does ahead of the entries it will open); raises EvmErro when
  // OpenSSL fails.
  void Derivar(const unsigned char* ASal);
  // Wipes and forgets the keys of ASal, once the entry was opened.
  void Retirar(const unsigned char* ASal);

 private:
  std::string FSenha;
  mutable std::mutex FMutex;
  std::map<std::array<unsigned char, TAMANHO_SAL>, std::array<unsigned char, TAMANHO_CHAVES>>
      FChaves;
};

// PBKDF2 with HMAC-SHA1 (nettle's), as AE-2 derives an entry's keys from
// the password and the entry's salt. Raises EvmErro for fewer than one round.
void DerivarPbkdf2Sha1(const std::string& ASenha, const unsigned char* ASal, size_t ATamanhoSal,
                       int ARodadas, unsigned char* ASaida, size_t ATamanho);

class TCifraAesZip {
 public:
  static constexpr size_t TAMANHO_CABECALHO = 16 + 2;  // salt, password verifier
  static constexpr size_t TAMANHO_AUTENTICACAO = 10;
  static constexpr size_t ACRESCIMO = TAMANHO_CABECALHO + TAMANHO_AUTENTICACAO;

  // ASenha: the password's bytes (UTF-8). A fresh salt for every entry:
  // two entries never share a key stream.
  // AChaves (optional) keeps the keys derived, for reading the archive back.
  explicit TCifraAesZip(const std::string& ASenha, TChavesAesZip* AChaves = nullptr);
  // For reading an entry back: the keys of the salt at the start of its
  // data (from AChaves when it has them). Cabecalho() then holds the
  // verifier this password gives.
  TCifraAesZip(const std::string& ASenha, const unsigned char* ASal,
               const TChavesAesZip* AChaves = nullptr);
  ~TCifraAesZip();
  TCifraAesZip(const TCifraAesZip&) = delete;
  TCifraAesZip& operator=(const TCifraAesZip&) = delete;

  // What precedes the encrypted data.
  const std::array<unsigned char, TAMANHO_CABECALHO>& Cabecalho() const { return FCabecalho; }
  // Encrypts the entry's next ATamanho bytes in place.
  void Cifrar(unsigned char* ADados, size_t ATamanho);
  // Decrypts the entry's next ATamanho bytes in place.
  void Decifrar(unsigned char* ADados, size_t ATamanho);
  // What follows the encrypted data, once all of it went through Cifrar
  // (or Decifrar).
  std::array<unsigned char, TAMANHO_AUTENTICACAO> Autenticacao();

 private:
  std::array<unsigned char, TAMANHO_CABECALHO> FCabecalho{};
  EVP_CIPHER_CTX* FAes = nullptr;  // AES-256 on single blocks (ECB)
  EVP_MAC_CTX* FHmac = nullptr;
  uint64_t FContador = 1;                        // of the next key stream block
  std::array<unsigned char, 16 * 256> FFluxo{};  // key stream not yet used
  size_t FUsado = 0;
  size_t FDisponivel = 0;
  void Gerar();
  void Iniciar(const std::string& ASenha, TChavesAesZip* AGuardar, const TChavesAesZip* ABuscar);
  void Aplicar(unsigned char* ADados, size_t ATamanho);
};

}  // namespace velmarith
