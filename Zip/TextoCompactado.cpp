#include "Zip/TextoCompactado.h"

#include <libdeflate.h>

#include <memory>
#include <new>

namespace velmarith {

namespace {

constexpr int NIVEL = 6;                    // rewritten every run: speed before the last bytes
constexpr size_t TAMANHO_MINIMO_GZIP = 18;  // header and trailer

}  // namespace

std::string CompactarGzip(std::string_view ATexto) {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(
      libdeflate_alloc_compressor(NIVEL), &libdeflate_free_compressor);
  if (!c) throw std::bad_alloc();
  std::string saida(libdeflate_gzip_compress_bound(c.get(), ATexto.size()), '\0');
  saida.resize(
      libdeflate_gzip_compress(c.get(), ATexto.data(), ATexto.size(), saida.data(), saida.size()));
  return saida;
}

bool EhGzip(std::string_view ABytes) {
  return ABytes.size() >= 2 && static_cast<unsigned char>(ABytes[0]) == 0x1f &&
         static_cast<unsigned char>(ABytes[1]) == 0x8b;
}

std::optional<std::string> DescompactarGzip(std::string_view ABytes, size_t AMaximo) {
  if (!EhGzip(ABytes) || ABytes.size() < TAMANHO_MINIMO_GZIP) return std::nullopt;
  // The trailer's size of the text (modulo 2^32): the whole output at once.
  const auto* fim = reinterpret_cast<const unsigned char*>(ABytes.data() + ABytes.size() - 4);
  const size_t tamanho = fim[0] | fim[1] << 8 | fim[2] << 16 | static_cast<size_t>(fim[3]) << 24;
  // Deflate shrinks nothing more than 1032 to 1: a larger size is forged,
  // and no memory is taken for it.
  if (tamanho > AMaximo || tamanho / 1032 > ABytes.size()) return std::nullopt;
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!d) throw std::bad_alloc();
  std::string texto(tamanho, '\0');
  size_t lidos = 0, escritos = 0;
  if (libdeflate_gzip_decompress_ex(d.get(), ABytes.data(), ABytes.size(), texto.data(),
                                    texto.size(), &lidos, &escritos) != LIBDEFLATE_SUCCESS ||
      lidos != ABytes.size() || escritos != tamanho)
    return std::nullopt;
  return texto;
}

}  // namespace velmarith
