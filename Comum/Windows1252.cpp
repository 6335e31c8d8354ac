/*
 * Converts text between UTF-8 and Windows-1252. Decoding runs LerUtf8 and then ByteDoCaractere;
 * encoding runs CaractereDoByte and then AcrescentarUtf8. Both directions share the FAIXA_80_9F
 * table, the only range where the code page differs from Latin-1. Text with no byte at or above
 * 0x80 is returned as it is, since both encodings agree on it.
 */
#include "Comum/Windows1252.h"

#include <array>
#include <cstdint>

namespace velmarith {
namespace {

// Code points of the bytes 0x80..0x9F; the five unassigned bytes map to the
// control characters of the same number so that every byte survives.
constexpr std::array<char32_t, 32> FAIXA_80_9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CaractereDoByte(uint8_t AByte) {
  // Every other byte is the code point of the same number, as in Latin-1.
  if (AByte >= 0x80 && AByte <= 0x9F) return FAIXA_80_9F[AByte - 0x80];
  return AByte;
}

// -1 when the code page lacks the character.
int ByteDoCaractere(char32_t ACaractere) {
  if (ACaractere < 0x80 || (ACaractere >= 0xA0 && ACaractere <= 0xFF)) {
    return static_cast<int>(ACaractere);
  }
  // A linear search of the 32 entries: U+20AC sits at index 0, so it becomes byte 0x80.
  for (size_t i = 0; i < FAIXA_80_9F.size(); ++i) {
    if (FAIXA_80_9F[i] == ACaractere) return static_cast<int>(0x80 + i);
  }
  return -1;
}

void AcrescentarUtf8(std::string& ASaida, char32_t c) {
  if (c < 0x80) {
    ASaida += static_cast<char>(c);
  } else if (c < 0x800) {
    ASaida += static_cast<char>(0xC0 | (c >> 6));
    ASaida += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    ASaida += static_cast<char>(0xE0 | (c >> 12));
    ASaida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    ASaida += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    ASaida += static_cast<char>(0xF0 | (c >> 18));
    ASaida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    ASaida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    ASaida += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at APos and advances it; returns U+FFFD (which
// the code page lacks) for a malformed sequence.
char32_t LerUtf8(std::string_view ATexto, size_t& APos) {
  const auto b0 = static_cast<uint8_t>(ATexto[APos++]);
  if (b0 < 0x80) return b0;
  int continuacoes = 0;
  char32_t c = 0;
  // The lead byte's high bits give the count of continuation bytes. A stray continuation byte, or
  // a lead byte from 0xF8 up, is malformed.
  if ((b0 & 0xE0) == 0xC0) {
    continuacoes = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    continuacoes = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    continuacoes = 3;
    c = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < continuacoes; ++i) {
    if (APos >= ATexto.size()) return 0xFFFD;
    const auto b = static_cast<uint8_t>(ATexto[APos]);
    // APos stays on a byte that is not a continuation, so the next read starts over from there.
    // Each call consumes at least the lead byte, so the callers' loops always end.
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
    ++APos;
  }
  return c;
}

}  // namespace

// The shortcut both conversions take.
static bool SoAscii(std::string_view ATexto) {
  for (const char c : ATexto) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string Utf8ParaWindows1252(std::string_view ATexto) {
  if (SoAscii(ATexto)) return std::string(ATexto);  // names and most values
  std::string saida;
  saida.reserve(ATexto.size());
  for (size_t pos = 0; pos < ATexto.size();) {
    const int byte = ByteDoCaractere(LerUtf8(ATexto, pos));
    saida += static_cast<char>(byte < 0 ? '?' : byte);
  }
  return saida;
}

std::string Windows1252ParaUtf8(std::string_view ABytes) {
  if (SoAscii(ABytes)) return std::string(ABytes);
  std::string saida;
  // The extra eighth leaves room for the bytes that grow to two or three UTF-8 bytes.
  saida.reserve(ABytes.size() + ABytes.size() / 8);
  for (const char b : ABytes) AcrescentarUtf8(saida, CaractereDoByte(static_cast<uint8_t>(b)));
  return saida;
}

bool RepresentavelEmWindows1252(std::string_view ATexto) {
  return PrimeiroForaDeWindows1252(ATexto).empty();
}

std::string PrimeiroForaDeWindows1252(std::string_view ATexto) {
  for (size_t pos = 0; pos < ATexto.size();) {
    const size_t inicio = pos;
    if (ByteDoCaractere(LerUtf8(ATexto, pos)) < 0)
      return std::string(ATexto.substr(inicio, pos - inicio));
  }
  return {};
}

bool Utf8Valida(std::string_view ATexto) {
  for (size_t i = 0; i < ATexto.size();) {
    const auto c = static_cast<unsigned char>(ATexto[i]);
    // The length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4,
    // anything else 0. A lone 0xC3 at the end fails the length test.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > ATexto.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(ATexto[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace velmarith
