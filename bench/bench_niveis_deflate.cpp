// Which Deflate level the archive's deflater takes: every file of a corpus
// deflated on its own, 4 MB at a time as the deflater takes it, at each of
// libdeflate's levels 1 to 12 and at zlib's level 9 (what Info-ZIP's -9
// gives), an entry kept only when it shrinks, as an archive keeps it. For
// each level and each part of the corpus (its first-level folders) it prints
// the entries' data in bytes and the processor seconds the deflating took.
// Processor time, summed over the threads, so that the figure does not
// depend on how many cores the machine has.
//   bench_niveis_deflate PASTA
#include <libdeflate.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Zlib9.h"

namespace fs = std::filesystem;
using velmarith::bench::Zlib9;

namespace {

constexpr size_t PEDACO = 4 << 20;
constexpr int ZLIB9 = 0;  // the column for zlib's level 9

double TempoThread() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct TMedida {
  uint64_t Original = 0, Comprimido = 0;
  double Segundos = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s PASTA\n", argv[0]);
    return 2;
  }
  const fs::path raiz = argv[1];
  std::vector<std::pair<fs::path, std::string>> arquivos;  // the file and its part
  for (const auto& e : fs::recursive_directory_iterator(raiz))
    if (e.is_regular_file() && !e.is_symlink())
      arquivos.emplace_back(e.path(), e.path().lexically_relative(raiz).begin()->string());
  // Level by level, so that each level's time is measured alone.
  std::map<std::pair<int, std::string>, TMedida> medidas;
  std::mutex mutex;
  for (int nivel = ZLIB9; nivel <= 12; ++nivel) {
    std::atomic<size_t> proximo{0};
    auto trabalhar = [&] {
      libdeflate_compressor* c = libdeflate_alloc_compressor(nivel == ZLIB9 ? 1 : nivel);
      std::vector<char> entrada(PEDACO), saida(PEDACO * 2);
      for (size_t i; (i = proximo.fetch_add(1)) < arquivos.size();) {
        std::ifstream f(arquivos[i].first, std::ios::binary);
        uint64_t lido = 0, comprimido = 0;
        double segundos = 0;
        while (f) {
          f.read(entrada.data(), static_cast<std::streamsize>(entrada.size()));
          const auto n = static_cast<size_t>(f.gcount());
          if (n == 0) break;
          lido += n;
          const double inicio = TempoThread();
          comprimido += nivel == ZLIB9 ? Zlib9(entrada.data(), n, saida)
                                       : libdeflate_deflate_compress(c, entrada.data(), n,
                                                                     saida.data(), saida.size());
          segundos += TempoThread() - inicio;
        }
        std::lock_guard trava(mutex);
        TMedida& m = medidas[{nivel, arquivos[i].second}];
        m.Original += lido;
        m.Comprimido += std::min(comprimido, lido);
        m.Segundos += segundos;
      }
      libdeflate_free_compressor(c);
    };
    std::vector<std::jthread> threads;
    for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
      threads.emplace_back(trabalhar);
    trabalhar();
  }
  // One line per level and part, then the part "TOTAL".
  std::printf("%-6s %-12s %14s %14s %9s\n", "nivel", "parte", "original", "comprimido", "segundos");
  for (int nivel = ZLIB9; nivel <= 12; ++nivel) {
    TMedida total;
    for (const auto& [chave, m] : medidas) {
      if (chave.first != nivel) continue;
      std::printf("%-6s %-12s %14llu %14llu %9.2f\n",
                  nivel == ZLIB9 ? "zlib9" : std::to_string(nivel).c_str(), chave.second.c_str(),
                  static_cast<unsigned long long>(m.Original),
                  static_cast<unsigned long long>(m.Comprimido), m.Segundos);
      total.Original += m.Original;
      total.Comprimido += m.Comprimido;
      total.Segundos += m.Segundos;
    }
    std::printf("%-6s %-12s %14llu %14llu %9.2f\n",
                nivel == ZLIB9 ? "zlib9" : std::to_string(nivel).c_str(), "TOTAL",
                static_cast<unsigned long long>(total.Original),
                static_cast<unsigned long long>(total.Comprimido), total.Segundos);
  }
  return 0;
}
