#pragma once
// Platform layer: waiting for a file to be written, without reading it over
// and over. The file's folder is watched (inotify): a file written in place
// or put in place by a rename (an atomic write) both count. Where the
// system refuses a watch (no watches left), every wait lasts its limit, as
// a reading at intervals would. One thread uses an object at a time.

#include <chrono>
#include <string>

namespace velmarith::plataforma {

class TAvisoArquivo {
 public:
  // Watches ACaminho from now on; the file need not exist yet.
  explicit TAvisoArquivo(const std::string& ACaminho);
  ~TAvisoArquivo();
  TAvisoArquivo(const TAvisoArquivo&) = delete;
  TAvisoArquivo& operator=(const TAvisoArquivo&) = delete;

  // Waits until the file has been written or replaced since the last call
  // (or since construction), at most ALimite; true when it has.
  bool Aguardar(std::chrono::milliseconds ALimite);

 private:
  bool Consumir();  // reads the pending events; true when one names the file
  int FDescritor = -1;
  std::string FNome;
};

}  // namespace velmarith::plataforma
