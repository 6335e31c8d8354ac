// Known answers for the ciphers' primitives, from published vectors and from
// an independent implementation (Python's zipfile), so that a writer and a
// reader sharing one mistake cannot pass each other.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Zip/CifraAesZip.h"
#include "Zip/CifraTradicionalZip.h"

namespace velmarith {
namespace {

std::string Hex(const unsigned char* ADados, size_t ATamanho) {
  static const char* digitos = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < ATamanho; ++i) {
    s += digitos[ADados[i] >> 4];
    s += digitos[ADados[i] & 15];
  }
  return s;
}

// RFC 6070: PBKDF2-HMAC-SHA1 test vectors.
TEST(CriptografiaZip, Pbkdf2HmacSha1ConfereComORfc6070) {
  struct TCaso {
    std::string Senha, Sal;
    int Rodadas;
    size_t Tamanho;
    const char* Esperado;
  };
  const TCaso casos[] = {
      {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Esperado);
    std::vector<unsigned char> saida(caso.Tamanho);
    DerivarPbkdf2Sha1(caso.Senha, reinterpret_cast<const unsigned char*>(caso.Sal.data()),
                      caso.Sal.size(), caso.Rodadas, saida.data(), saida.size());
    EXPECT_EQ(Hex(saida.data(), saida.size()), caso.Esperado);
  }
}

// OpenSSL's PKCS5_PBKDF2_HMAC as the independent reader: random passwords
// (empty, with NUL bytes, longer than SHA-1's block, which HMAC hashes
// first), random salts, rounds and lengths that end inside a block or span
// several.
TEST(CriptografiaZip, Pbkdf2HmacSha1ConfereComAOpenSsl) {
  std::mt19937 gerador(6070);
  auto bytes = [&](size_t ATamanho) {
    std::string b(ATamanho, '\0');
    for (auto& c : b) c = static_cast<char>(gerador() & 0xFF);
    return b;
  };
  const size_t tamanhosSenha[] = {0, 1, 7, 63, 64, 65, 200};
  for (int i = 0; i < 70; ++i) {
    const std::string senha = bytes(tamanhosSenha[i % 7]);
    const std::string sal = bytes(gerador() % 40);
    const int rodadas = 1 + static_cast<int>(gerador() % 1200);
    const size_t tamanho = 1 + gerador() % 90;
    SCOPED_TRACE(testing::Message() << "caso " << i << ": senha " << senha.size() << ", sal "
                                    << sal.size() << ", " << rodadas << " rodadas, " << tamanho);
    const auto sal8 = reinterpret_cast<const unsigned char*>(sal.data());
    std::vector<unsigned char> nossa(tamanho), openssl(tamanho);
    DerivarPbkdf2Sha1(senha, sal8, sal.size(), rodadas, nossa.data(), nossa.size());
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(senha.data(), static_cast<int>(senha.size()), sal8,
                                static_cast<int>(sal.size()), rodadas, EVP_sha1(),
                                static_cast<int>(tamanho), openssl.data()),
              1);
    EXPECT_EQ(Hex(nossa.data(), tamanho), Hex(openssl.data(), tamanho));
  }
}

// The traditional scheme's key stream for a UTF-8 password, as Python's
// zipfile decrypts bytes 0..31 with "SênhaÇ1".
TEST(CriptografiaZip, CifraTradicionalConfereComOutraImplementacao) {
  std::vector<unsigned char> dados(32);
  for (size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<unsigned char>(i);
  TCifraTradicionalZip cifra("SênhaÇ1");
  cifra.Decifrar(dados.data(), dados.size());
  EXPECT_EQ(Hex(dados.data(), dados.size()),
            "c587f7cd392291f4e4d5fbddbdae4f5e1395c9e70182f4d056f414a8322d8227");
  // And back: encrypting the plain bytes gives the same bytes again.
  TCifraTradicionalZip outra("SênhaÇ1");
  outra.Cifrar(dados.data(), dados.size());
  for (size_t i = 0; i < dados.size(); ++i) EXPECT_EQ(dados[i], i);
}

// AES-256 in counter mode as WinZip's AE-2 applies it: the key from PBKDF2
// (1000 rounds) of the password and the salt, a 128-bit little-endian
// counter starting at 1, and HMAC-SHA1 of the encrypted data cut to 10
// bytes. Expected values made apart from this code: Python's hashlib and
// hmac, and the key stream as `openssl enc -aes-256-ecb -nopad` encrypts the
// counter blocks 1, 2, ... written little-endian. Block 257 (counter bytes
// 01 01) shows the carry; the data goes in uneven pieces, across the
// cipher's own buffer of 256 blocks.
TEST(CriptografiaZip, AesCtrConfereComAE2) {
  std::array<unsigned char, 16> sal{};
  for (size_t i = 0; i < sal.size(); ++i) sal[i] = static_cast<unsigned char>(i);
  TCifraAesZip cifra("SênhaÇ1", sal.data());
  EXPECT_EQ(Hex(cifra.Cabecalho().data() + 16, 2), "800f");  // the password verifier
  std::vector<unsigned char> dados(16 * 257 + 5);  // zeros: what comes out is the key stream
  for (const auto& [inicio, fim] :
       {std::pair<size_t, size_t>{0, 7}, {7, 4001}, {4001, 16 * 257 + 5}})
    cifra.Decifrar(dados.data() + inicio, fim - inicio);
  EXPECT_EQ(Hex(dados.data(), 16), "64f83a5909b6a226c4548d30a11f16e3");
  EXPECT_EQ(Hex(dados.data() + 255 * 16, 16), "c277c071687e214df98df2e3855e5c50");
  EXPECT_EQ(Hex(dados.data() + 256 * 16, 16), "6a09fa660260a23879afd3799310f06a");
  EXPECT_EQ(Hex(dados.data() + 257 * 16, 5), "bcf086be4b");
  const auto codigo = cifra.Autenticacao();  // of the encrypted data: the zeros
  EXPECT_EQ(Hex(codigo.data(), codigo.size()), "f8ef1929a54b70f706e0");
}

}  // namespace
}  // namespace velmarith
