#pragma once
// Text is UTF-8 in memory and Windows-1252 (one byte per character) on disk.
// Every one of the 256 byte values survives the round trip: the five values
// Windows-1252 leaves unassigned map to the control characters of the same
// number.

#include <string>
#include <string_view>

namespace velmarith {

// UTF-8 -> Windows-1252. A character the code page lacks, or a malformed
// UTF-8 sequence, becomes '?' (the code page's replacement character).
std::string Utf8ParaWindows1252(std::string_view ATexto);

// Windows-1252 -> UTF-8. Total: every byte has a character.
std::string Windows1252ParaUtf8(std::string_view ABytes);

// True when ATexto is well-formed UTF-8 (names in a legacy single-byte
// encoding usually are not).
bool Utf8Valida(std::string_view ATexto);

// True when every character of ATexto exists in Windows-1252, so the text
// comes back unchanged from the single-byte form.
bool RepresentavelEmWindows1252(std::string_view ATexto);

// The first character of ATexto that Windows-1252 lacks, as it stands in
// ATexto (a malformed sequence as its bytes); empty when there is none.
std::string PrimeiroForaDeWindows1252(std::string_view ATexto);

}  // namespace velmarith
