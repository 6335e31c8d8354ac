/*
 * Encrypts and decrypts one AE-2 entry and caches the keys derived for it. A TCifraAesZip fills
 * its header with a salt and gets 66 bytes of key material, either from a TChavesAesZip hit or
 * from DerivarPbkdf2Sha1. The salt is fresh from RAND_bytes when writing and given when reading.
 * Cifrar or Decifrar then run the counter key stream over the bytes in order and feed the
 * encrypted bytes to the HMAC, and Autenticacao ends it. TChavesAesZip shares key material by salt
 * under one mutex and wipes every copy it drops.
 */
#include "Zip/CifraAesZip.h"

#include <nettle/pbkdf2.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

constexpr size_t TAMANHO_SAL = TChavesAesZip::TAMANHO_SAL;
constexpr size_t TAMANHO_CHAVE = 32;
constexpr int RODADAS_PBKDF2 = 1000;

[[noreturn]] void FalharCifra() { throw EvmErro("Criptografia AES do ZIP: falha da OpenSSL"); }

constexpr size_t TAMANHO_CHAVES = TChavesAesZip::TAMANHO_CHAVES;
// The key material is laid out as the AES key (bytes 0 to 31), then the HMAC key (32 to 63), then
// the 2-byte verifier (64 and 65), and Iniciar indexes it that way.
static_assert(TAMANHO_CHAVES == 2 * TAMANHO_CHAVE + 2);

// Copies exactly TAMANHO_SAL bytes, so ASal must point at that many; the array serves as the map
// key.
std::array<unsigned char, TAMANHO_SAL> ComoSal(const unsigned char* ASal) {
  std::array<unsigned char, TAMANHO_SAL> sal;
  std::memcpy(sal.data(), ASal, sal.size());
  return sal;
}

}  // namespace

void DerivarPbkdf2Sha1(const std::string& ASenha, const unsigned char* ASal, size_t ATamanhoSal,
                       int ARodadas, unsigned char* ASaida, size_t ATamanho) {
  // nettle's: about twice as fast as OpenSSL 3's PKCS5_PBKDF2_HMAC, which
  // goes through the provider layer for every HMAC of every round.
  if (ARodadas < 1) FalharCifra();
  // The round count is checked first because the cast to unsigned would turn a negative count into
  // a huge one.
  pbkdf2_hmac_sha1(ASenha.size(), reinterpret_cast<const uint8_t*>(ASenha.data()),
                   static_cast<unsigned>(ARodadas), ATamanhoSal, ASal, ATamanho, ASaida);
}

TChavesAesZip::~TChavesAesZip() {
  // Wipes each cached key set and the password before the map and string free their memory.
  for (auto& [sal, chaves] : FChaves) OPENSSL_cleanse(chaves.data(), chaves.size());
  OPENSSL_cleanse(FSenha.data(), FSenha.size());
}

void TChavesAesZip::Guardar(const std::string& ASenha, const unsigned char* ASal,
                            const unsigned char* AChaves) {
  // Keys for another password are dropped without error; the compare takes no lock since FSenha is
  // only set by the constructor.
  if (ASenha != FSenha) return;
  std::lock_guard trava(FMutex);
  // Once LIMITE sets are held, new ones are dropped, while those already kept stay until Retirar
  // or the destructor.
  if (FChaves.size() >= LIMITE) return;
  // The slot is made first and filled after, so a failed allocation
  // leaves no copy of the keys behind.
  auto& chaves = FChaves.try_emplace(ComoSal(ASal)).first->second;
  // A salt already present reuses its slot, so its keys are overwritten rather than kept twice.
  std::memcpy(chaves.data(), AChaves, chaves.size());
}

bool TChavesAesZip::Buscar(const std::string& ASenha, const unsigned char* ASal,
                           unsigned char* AChaves) const {
  if (ASenha != FSenha) return false;
  std::lock_guard trava(FMutex);
  const auto it = FChaves.find(ComoSal(ASal));
  if (it == FChaves.end()) return false;
  // Copies all 66 bytes out; the cache keeps its own copy until Retirar.
  std::memcpy(AChaves, it->second.data(), it->second.size());
  return true;
}

void TChavesAesZip::Derivar(const unsigned char* ASal) {
  unsigned char chaves[TAMANHO_CHAVES];
  // Always derives, even when the salt is already cached.
  DerivarPbkdf2Sha1(FSenha, ASal, TAMANHO_SAL, RODADAS_PBKDF2, chaves, sizeof chaves);
  Guardar(FSenha, ASal, chaves);
  // Guardar made its own copy, so the stack copy is wiped whether or not it was kept.
  OPENSSL_cleanse(chaves, sizeof chaves);
}

void TChavesAesZip::Retirar(const unsigned char* ASal) {
  std::lock_guard trava(FMutex);
  const auto it = FChaves.find(ComoSal(ASal));
  if (it == FChaves.end()) return;
  // Wiped before erase, since erase would free the bytes unwiped.
  OPENSSL_cleanse(it->second.data(), it->second.size());
  FChaves.erase(it);
}

TCifraAesZip::TCifraAesZip(const std::string& ASenha, TChavesAesZip* AChaves) {
  // The first 16 header bytes become a fresh random salt; a writer only stores into the cache and
  // never looks keys up.
  if (RAND_bytes(FCabecalho.data(), TAMANHO_SAL) != 1) FalharCifra();
  Iniciar(ASenha, AChaves, nullptr);
}

TCifraAesZip::TCifraAesZip(const std::string& ASenha, const unsigned char* ASal,
                           const TChavesAesZip* AChaves) {
  // The salt comes from the entry's data; a reader only looks keys up and never stores them.
  std::memcpy(FCabecalho.data(), ASal, TAMANHO_SAL);
  Iniciar(ASenha, nullptr, AChaves);
}

void TCifraAesZip::Iniciar(const std::string& ASenha, TChavesAesZip* AGuardar,
                           const TChavesAesZip* ABuscar) {
  // The AES key, the HMAC key and the 2-byte password verifier.
  unsigned char chaves[TAMANHO_CHAVES];
  // Wipes the local key material on every exit, including when FalharCifra throws below.
  struct TApagar {
    unsigned char* p;
    ~TApagar() { OPENSSL_cleanse(p, TAMANHO_CHAVES); }
  } apagar{chaves};
  // With no cache, or no hit for this password and salt, the keys are derived, and a writer's
  // cache keeps them.
  if (!ABuscar || !ABuscar->Buscar(ASenha, FCabecalho.data(), chaves)) {
    DerivarPbkdf2Sha1(ASenha, FCabecalho.data(), TAMANHO_SAL, RODADAS_PBKDF2, chaves,
                      sizeof chaves);
    if (AGuardar) AGuardar->Guardar(ASenha, FCabecalho.data(), chaves);
  }
  // Header bytes 16 and 17 get the verifier, which a reader can compare with the stored one before
  // decrypting anything.
  std::memcpy(FCabecalho.data() + TAMANHO_SAL, chaves + 2 * TAMANHO_CHAVE, 2);

  FAes = EVP_CIPHER_CTX_new();
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  FHmac = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  EVP_MAC_free(mac);
  // A writable array, since OSSL_PARAM_construct_utf8_string takes a non-const pointer; length 0
  // lets OpenSSL measure the string.
  char sha1[] = "SHA1";
  const OSSL_PARAM parametros[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha1, 0),
                                   OSSL_PARAM_construct_end()};
  // ECB with padding off encrypts whole blocks independently, which Gerar turns into counter mode;
  // each step runs only if the one before succeeded.
  const bool ok = FAes && FHmac &&
                  EVP_EncryptInit_ex(FAes, EVP_aes_256_ecb(), nullptr, chaves, nullptr) == 1 &&
                  EVP_CIPHER_CTX_set_padding(FAes, 0) == 1 &&
                  EVP_MAC_init(FHmac, chaves + TAMANHO_CHAVE, TAMANHO_CHAVE, parametros) == 1;
  // Both contexts are freed here because the throw skips the destructor.
  if (!ok) {
    EVP_CIPHER_CTX_free(FAes);
    EVP_MAC_CTX_free(FHmac);
    FalharCifra();
  }
}

TCifraAesZip::~TCifraAesZip() {
  EVP_CIPHER_CTX_free(FAes);
  EVP_MAC_CTX_free(FHmac);
  // The unused key stream is wiped as well.
  OPENSSL_cleanse(FFluxo.data(), FFluxo.size());
}

// The next stretch of key stream: the counter blocks (128-bit
// little-endian numbers) encrypted all at once.
void TCifraAesZip::Gerar() {
  // FFluxo holds 256 blocks, so each call advances FContador by 256; an entry's first block
  // encrypts counter 1 as bytes 01 00 00 ... 00.
  for (size_t i = 0; i < FFluxo.size(); i += 16, ++FContador) {
    for (size_t b = 0; b < 8; ++b) FFluxo[i + b] = static_cast<unsigned char>(FContador >> (8 * b));
    std::memset(FFluxo.data() + i + 8, 0, 8);
  }
  int n = 0;
  // Encrypted in place; with padding off and a length that is a multiple of 16, n must equal the
  // whole buffer.
  if (EVP_EncryptUpdate(FAes, FFluxo.data(), &n, FFluxo.data(), static_cast<int>(FFluxo.size())) !=
          1 ||
      static_cast<size_t>(n) != FFluxo.size())
    FalharCifra();
  FUsado = 0;
  FDisponivel = FFluxo.size();
}

void TCifraAesZip::Cifrar(unsigned char* ADados, size_t ATamanho) {
  Aplicar(ADados, ATamanho);
  // The HMAC covers the encrypted bytes, so here it runs after Aplicar.
  if (EVP_MAC_update(FHmac, ADados, ATamanho) != 1) FalharCifra();
}

void TCifraAesZip::Decifrar(unsigned char* ADados, size_t ATamanho) {
  // Runs before Aplicar, while the buffer still holds the encrypted bytes.
  if (EVP_MAC_update(FHmac, ADados, ATamanho) != 1) FalharCifra();
  Aplicar(ADados, ATamanho);
}

void TCifraAesZip::Aplicar(unsigned char* ADados, size_t ATamanho) {
  // The key stream carries over between calls, so splitting the data differently gives the same
  // result. Example: 5000 bytes on a fresh cipher use one full stretch of 4096, then 904 bytes of
  // a second stretch, leaving 3192 for the next call.
  for (size_t i = 0; i < ATamanho;) {
    if (FUsado == FDisponivel) Gerar();
    const size_t n = std::min(ATamanho - i, FDisponivel - FUsado);
    for (size_t k = 0; k < n; ++k) ADados[i + k] ^= FFluxo[FUsado + k];
    FUsado += n;
    i += n;
  }
}

// Finalizes the HMAC, so it belongs once, after the last Cifrar or Decifrar.
std::array<unsigned char, TCifraAesZip::TAMANHO_AUTENTICACAO> TCifraAesZip::Autenticacao() {
  unsigned char codigo[EVP_MAX_MD_SIZE];
  size_t n = 0;
  // HMAC-SHA1 gives 20 bytes, and only the first 10 are kept.
  if (EVP_MAC_final(FHmac, codigo, &n, sizeof codigo) != 1 || n < TAMANHO_AUTENTICACAO)
    FalharCifra();
  std::array<unsigned char, TAMANHO_AUTENTICACAO> r;
  std::memcpy(r.data(), codigo, r.size());
  return r;
}

}  // namespace velmarith
