#pragma once
// Platform layer: the file-system services the logic needs beyond
// std::filesystem. One implementation per platform (Posix/).

#include <string>

namespace velmarith::plataforma {

// Directory of the running executable, ending with "/".
std::string DiretorioExecutavel();

// $TMPDIR, else /tmp, ending with "/".
std::string DiretorioTemporario();

// Whole file as bytes. Returns false when the file does not exist; raises
// EOSError for any other failure.
bool LerArquivo(const std::string& ACaminho, std::string& ABytes);

// Replaces the file with ABytes atomically: a temporary file in the same
// folder, flushed, renamed over the old one, the folder flushed. The old
// file's permissions are kept. Raises EOSError when refused.
void GravarArquivoAtomico(const std::string& ACaminho, const std::string& ABytes);

// Exclusive advisory lock (flock) held for the object's life on the folder
// that holds ACaminho, serialising writers of the files of that folder across
// threads and processes. No lock file is left behind.
class TBloqueioArquivo {
public:
  explicit TBloqueioArquivo(const std::string& ACaminho);
  ~TBloqueioArquivo();
  TBloqueioArquivo(const TBloqueioArquivo&) = delete;
  TBloqueioArquivo& operator=(const TBloqueioArquivo&) = delete;

private:
  int FDescritor = -1;
};

}  // namespace velmarith::plataforma
