// The restore of a file backup against arbitrary archives: names, links,
// modes. Each input is restored into a folder of a sandbox; what must hold
// whether the restore succeeds or refuses:
// - nothing is made outside the folder: the sandbox holds only the archive,
//   the folder and an empty sibling "fora" that links in archives (and a
//   link already in the folder) point at;
// - a refused restore into a new folder leaves no folder and no scratch;
//   into an existing one, leaves its files in place;
// - no restored file keeps set-uid, set-gid or sticky bits.
// Odd sizes restore into a new folder, even ones into an existing folder
// holding a file and a link "ligacao" to ../fora.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Plataforma/Erros.h"
#include "Restauracao/RestauracaoPasta.h"
#include "fuzz/PastaFuzz.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Falhar(const std::string& AMotivo) {
  std::fprintf(stderr, "%s\n", AMotivo.c_str());
  std::abort();
}

const fs::path& Caixa() {
  static const fs::path caixa = [] {
    const fs::path& p = fuzz::PastaFuzz("fuzz_RestauracaoPasta");
    fs::create_directories(p / "fora");
    return p;
  }();
  return caixa;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ADados, size_t ATamanho) {
  const fs::path& caixa = Caixa();
  const fs::path arquivo = caixa / "copia.zip", destino = caixa / "destino";
  std::error_code erro;
  fs::remove_all(destino, erro);
  {
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    saida.write(reinterpret_cast<const char*>(ADados), static_cast<std::streamsize>(ATamanho));
  }
  const bool existente = ATamanho % 2 == 0;
  if (existente) {
    fs::create_directories(destino);
    std::ofstream(destino / "existente.txt") << "x";
    fs::create_symlink("../fora", destino / "ligacao");
  }
  bool restaurou = true;
  try {
    velmarith::RestaurarPasta({arquivo.string(), "s", destino.string(), existente});
  } catch (const velmarith::EvmErro&) {
    restaurou = false;
  }

  if (!fs::is_empty(caixa / "fora")) Falhar("a restauração escreveu fora da pasta");
  for (const auto& e : fs::directory_iterator(caixa)) {
    const std::string nome = e.path().filename().string();
    if (nome != "fora" && nome != "copia.zip" && nome != "destino")
      Falhar("sobrou na caixa: " + nome);
  }
  if (!restaurou && !existente && fs::exists(fs::symlink_status(destino)))
    Falhar("restauração recusada deixou a pasta nova");
  if (!restaurou && existente &&
      (!fs::is_regular_file(fs::symlink_status(destino / "existente.txt")) ||
       !fs::is_symlink(fs::symlink_status(destino / "ligacao"))))
    Falhar("restauração recusada mexeu na pasta existente");
  if (fs::exists(fs::symlink_status(destino))) {
    if (fs::is_symlink(fs::symlink_status(destino))) Falhar("a pasta virou um link");
    for (auto i = fs::recursive_directory_iterator(destino); i != fs::end(i); ++i) {
      const fs::path& p = i->path();
      if (p.filename().string().find(".restaurando-") != std::string::npos)
        Falhar("sobrou o rascunho: " + p.string());
      struct stat st {};
      if (::lstat(p.c_str(), &st) != 0) Falhar("lstat " + p.string());
      if (S_ISREG(st.st_mode) && (st.st_mode & 07000) != 0)
        Falhar("bits especiais restaurados: " + p.string());
    }
  }
  return 0;
}
