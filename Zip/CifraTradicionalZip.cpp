/*
 * Implements the traditional scheme's key schedule and byte stream. Three 32-bit keys start from
 * fixed values and are stirred by every password byte, then by every plain byte encrypted or
 * decrypted. One object must therefore see the header and then the entry's bytes in order. Each
 * output byte depends only on the third key.
 */
#include "Zip/CifraTradicionalZip.h"

#include <openssl/rand.h>

#include <algorithm>

#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

// The CRC-32 table the scheme stirs its keys with (reflected polynomial
// 0xEDB88320), made once at compile time.
constexpr std::array<uint32_t, 256> TabelaCrc() {
  // Each entry is the CRC of one byte value: eight shifts, applying the polynomial whenever the
  // low bit is set.
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> TABELA_CRC = TabelaCrc();

}  // namespace

TCifraTradicionalZip::TCifraTradicionalZip(const std::string& ASenha) {
  // Stirs the keys with the password bytes, so every entry with the same password starts from the
  // same keys until the header's random bytes differ.
  for (char c : ASenha) Misturar(static_cast<unsigned char>(c));
}

inline void TCifraTradicionalZip::Misturar(unsigned char AClaro) {
  // The first key takes a CRC step with the byte, and the second adds the first's low byte and
  // steps a linear congruential generator. The third then takes a CRC step with the second's high
  // byte.
  FChave0 = TABELA_CRC[(FChave0 ^ AClaro) & 0xFF] ^ (FChave0 >> 8);
  FChave1 = (FChave1 + (FChave0 & 0xFF)) * 134775813u + 1;
  FChave2 = TABELA_CRC[(FChave2 ^ (FChave1 >> 24)) & 0xFF] ^ (FChave2 >> 8);
}

inline unsigned char TCifraTradicionalZip::Fluxo() const {
  // Only the low 16 bits of the third key count, with bit 1 forced on.
  const uint32_t t = (FChave2 | 2) & 0xFFFF;
  return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
}

std::array<unsigned char, TCifraTradicionalZip::TAMANHO_CABECALHO> TCifraTradicionalZip::Cabecalho(
    unsigned char AVerificador) {
  std::array<unsigned char, TAMANHO_CABECALHO> cabecalho{};
  // Eleven random bytes come before the verifier; encrypting all twelve moves the keys past the
  // header.
  if (RAND_bytes(cabecalho.data(), TAMANHO_CABECALHO - 1) != 1)
    throw EvmErro("Criptografia do ZIP: sem bytes aleatórios");
  cabecalho[TAMANHO_CABECALHO - 1] = AVerificador;
  Cifrar(cabecalho.data(), cabecalho.size());
  return cabecalho;
}

unsigned char TCifraTradicionalZip::LerCabecalho(const unsigned char* ACabecalho) {
  std::array<unsigned char, TAMANHO_CABECALHO> claro{};
  // Copied so the caller's header stays as read; decrypting the copy still moves the keys past the
  // header for the data.
  std::copy(ACabecalho, ACabecalho + TAMANHO_CABECALHO, claro.begin());
  Decifrar(claro.data(), claro.size());
  return claro[TAMANHO_CABECALHO - 1];
}

void TCifraTradicionalZip::Cifrar(unsigned char* ADados, size_t ATamanho) {
  for (size_t i = 0; i < ATamanho; ++i) {
    // The plain byte is saved before it is overwritten, because the keys are stirred with it after
    // the stream byte is used.
    const unsigned char claro = ADados[i];
    ADados[i] = static_cast<unsigned char>(claro ^ Fluxo());
    Misturar(claro);
  }
}

void TCifraTradicionalZip::Decifrar(unsigned char* ADados, size_t ATamanho) {
  for (size_t i = 0; i < ATamanho; ++i) {
    // Decrypting also stirs with the recovered plain byte, which keeps reader and writer keys in
    // step.
    const auto claro = static_cast<unsigned char>(ADados[i] ^ Fluxo());
    ADados[i] = claro;
    Misturar(claro);
  }
}

void TCifraTradicionalZip::DecifrarPar(TCifraTradicionalZip& A, unsigned char* ADadosA,
                                       size_t ATamanhoA, TCifraTradicionalZip& B,
                                       unsigned char* ADadosB, size_t ATamanhoB) {
  // Both are decrypted side by side for the shorter length, and the rest of the longer one goes
  // through Decifrar alone. Example: 100 and 30 bytes give 30 paired steps, then 70 for A and none
  // for B.
  const size_t juntos = std::min(ATamanhoA, ATamanhoB);
  for (size_t i = 0; i < juntos; ++i) {
    const auto claroA = static_cast<unsigned char>(ADadosA[i] ^ A.Fluxo());
    const auto claroB = static_cast<unsigned char>(ADadosB[i] ^ B.Fluxo());
    ADadosA[i] = claroA;
    ADadosB[i] = claroB;
    A.Misturar(claroA);
    B.Misturar(claroB);
  }
  A.Decifrar(ADadosA + juntos, ATamanhoA - juntos);
  B.Decifrar(ADadosB + juntos, ATamanhoB - juntos);
}

}  // namespace velmarith
