// How small Deflate can make a tree at all: every file deflated on its own
// at libdeflate's strongest level (12, near-optimal parsing) and at zlib's
// level 9, each kept only when it shrinks, as an archive keeps its entries.
// The sums are the entries' data alone, without headers; backup_arquivos.sh
// sets them beside the archives' sizes. Files are taken 8 MB at a time, as
// the archive's deflater takes them.
//   bench_limite_deflate PASTA
#include <libdeflate.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Zlib9.h"

namespace fs = std::filesystem;
using velmarith::bench::Zlib9;

namespace {

constexpr size_t PEDACO = 8 << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s PASTA\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> arquivos;
  for (const auto& e : fs::recursive_directory_iterator(argv[1]))
    if (e.is_regular_file()) arquivos.push_back(e.path());
  std::atomic<size_t> proximo{0};
  std::atomic<uint64_t> original{0}, nivel12{0}, zlib9{0};
  auto trabalhar = [&] {
    libdeflate_compressor* c = libdeflate_alloc_compressor(12);
    std::vector<char> entrada(PEDACO), saida(PEDACO * 2);
    for (size_t i; (i = proximo.fetch_add(1)) < arquivos.size();) {
      std::ifstream f(arquivos[i], std::ios::binary);
      uint64_t lido = 0, n12 = 0, n9 = 0;
      while (f) {
        f.read(entrada.data(), static_cast<std::streamsize>(entrada.size()));
        const auto n = static_cast<size_t>(f.gcount());
        if (n == 0) break;
        lido += n;
        n12 += libdeflate_deflate_compress(c, entrada.data(), n, saida.data(), saida.size());
        n9 += Zlib9(entrada.data(), n, saida);
      }
      original += lido;
      nivel12 += std::min(n12, lido);
      zlib9 += std::min(n9, lido);
    }
    libdeflate_free_compressor(c);
  };
  std::vector<std::jthread> threads;
  for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    threads.emplace_back(trabalhar);
  trabalhar();
  threads.clear();
  std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(original.load()),
              static_cast<unsigned long long>(nivel12.load()),
              static_cast<unsigned long long>(zlib9.load()));
  return 0;
}
