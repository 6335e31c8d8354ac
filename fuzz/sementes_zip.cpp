// Seeds for the archive targets: an archive of ours, as a backup writes it,
// of every file, folder and link under a folder.
//   sementes_zip <folder> <archive.zip> [password [Tradicional|AES-256]]
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "Zip/EscritorZip.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: %s pasta arquivo.zip [senha [Tradicional|AES-256]]\n", argv[0]);
    return 2;
  }
  try {
    const fs::path pasta = argv[1];
    const velmarith::TSenhaZip senha(argc > 3 ? argv[3] : "",
                                     velmarith::LerCriptografiaZip(argc > 4 ? argv[4] : ""));
    velmarith::TEscritorZip escritor(argv[2], senha);
    for (const auto& e : fs::recursive_directory_iterator(pasta)) {
      const std::string nome = e.path().lexically_relative(pasta).generic_string();
      if (e.is_symlink())
        escritor.AdicionarLink(e.path().string(), nome);
      else if (e.is_directory())
        escritor.AdicionarDiretorio(e.path().string(), nome + "/");
      else
        escritor.AdicionarArquivo(e.path().string(), nome);
    }
    escritor.Fechar();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
