#pragma once
// A text kept on disk in gzip form (what zcat reads), for files of the
// program's own that are rewritten on every run (the index of a chain of
// copies): fewer bytes written. Pure; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmarith {

std::string CompactarGzip(std::string_view ATexto);

// True when ABytes begin as gzip data does.
bool EhGzip(std::string_view ABytes);

// The text back; none when ABytes are not whole gzip data of one member or
// the text would be longer than AMaximo.
std::optional<std::string> DescompactarGzip(std::string_view ABytes, size_t AMaximo);

}  // namespace velmarith
