#pragma once
// PKWARE's traditional encryption of one archive entry, the scheme every ZIP
// reader opens: three keys stirred by each plain byte, a 12-byte header of
// random bytes whose last byte repeats the CRC's high byte (what readers
// test a password against), then the data.
//
// Applied by table lookups, several times faster than a byte at a time
// through zlib's helpers; the writer encrypts deflated entries with this and
// the reader decrypts every entry with it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmarith {

class TCifraTradicionalZip {
 public:
  static constexpr size_t TAMANHO_CABECALHO = 12;

  // ASenha: the password's bytes (Windows-1252, what the scheme's readers use).
  explicit TCifraTradicionalZip(const std::string& ASenha);

  // The header that starts an entry: random bytes (never reused: the first
  // data bytes would otherwise share a key stream) ending with the byte
  // readers test the password against, AVerificador: the CRC's high byte,
  // or the MS-DOS time's for an entry written ahead of its CRC (with a data
  // descriptor). Encrypted; the keys then stand ready for the data.
  std::array<unsigned char, TAMANHO_CABECALHO> Cabecalho(unsigned char AVerificador);
  // Reading back: takes the header at the start of an entry's data and
  // returns its last byte decrypted. A reader compares it with the CRC's
  // high byte, or the time's for an entry written ahead of its CRC: another
  // byte means a wrong password.
  unsigned char LerCabecalho(const unsigned char* ACabecalho);

  void Cifrar(unsigned char* ADados, size_t ATamanho);
  void Decifrar(unsigned char* ADados, size_t ATamanho);
  // Two entries at once. Decrypting one is a chain where every byte waits
  // on the one before; two chains side by side keep the processor busy
  // while each waits, for nearly twice the bytes per second.
  static void DecifrarPar(TCifraTradicionalZip& A, unsigned char* ADadosA, size_t ATamanhoA,
                          TCifraTradicionalZip& B, unsigned char* ADadosB, size_t ATamanhoB);

 private:
  uint32_t FChave0 = 0x12345678, FChave1 = 0x23456789, FChave2 = 0x34567890;
  void Misturar(unsigned char AClaro);
  unsigned char Fluxo() const;
};

}  // namespace velmarith
