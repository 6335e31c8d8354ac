#pragma once
// Platform layer: a file of a backup's sources opened for reading, and what
// it looked like. A file that is written while it is read is told apart by
// comparing its state before and after the reading, as tar does ("file
// changed as we read it"): everything taken from one reading (its bytes,
// time and mode) comes from the one open descriptor that was measured, never
// from opening the path again.
//
// One object per reading, on one thread.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace velmarith::plataforma {

// What fstat says of an open file, as far as a change shows in it.
struct TEstadoArquivo {
  uint64_t Dispositivo = 0, Inode = 0, Tamanho = 0;
  int64_t ModificacaoNs = 0, MudancaNs = 0;  // mtime and ctime, nanoseconds
  uint32_t Modo = 0;                         // type and permission bits
  bool Regular = false;
  bool operator==(const TEstadoArquivo&) const = default;
  time_t Modificacao() const { return static_cast<time_t>(ModificacaoNs / 1000000000); }
  uint32_t Permissoes() const { return Modo & 07777; }
};

class TArquivoOrigem {
 public:
  // Opens ACaminho for reading (a pipe put in its place does not block the
  // opening). Raises EOSError naming ACaminho.
  explicit TArquivoOrigem(std::string ACaminho);
  ~TArquivoOrigem();
  TArquivoOrigem(const TArquivoOrigem&) = delete;
  TArquivoOrigem& operator=(const TArquivoOrigem&) = delete;

  // The file now. Raises EOSError naming the path.
  TEstadoArquivo Estado() const;
  // Up to ATamanho bytes from where the last reading stopped, fewer only at
  // the end of the file; 0 at the end. Raises EOSError naming the path.
  size_t Ler(void* ADestino, size_t ATamanho);
  const std::string& Caminho() const { return FCaminho; }
  int Descritor() const { return FDescritor; }  // for the platform layer's copies

 private:
  std::string FCaminho;
  int FDescritor = -1;
};

}  // namespace velmarith::plataforma
