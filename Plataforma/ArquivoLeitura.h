#pragma once
// Platform layer: a file open for reading, front to back or at any position,
// and what it looked like. A file written while it is read is told apart by
// comparing its state before and after the reading, as tar does ("file
// changed as we read it"): everything taken from one reading (its bytes,
// time and mode) comes from the one open descriptor that was measured, never
// from opening the path again. Reads at a position by several threads at
// once are safe (they share no file position); front-to-back reading is for
// one thread. Closed with the object.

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
  uint32_t Dono = 0, Grupo = 0;              // owner's user and group ids
  bool Regular = false;
  bool operator==(const TEstadoArquivo&) const = default;
  time_t Modificacao() const {  // whole seconds, rounded down also before 1970
    const int64_t s = ModificacaoNs / 1000000000;
    return static_cast<time_t>(ModificacaoNs % 1000000000 < 0 ? s - 1 : s);
  }
  uint32_t Permissoes() const { return Modo & 07777; }
};

// What the file, folder or link at ACaminho looks like (a link followed
// when ASeguirLink). Raises EOSError naming ACaminho.
TEstadoArquivo EstadoCaminho(const std::string& ACaminho, bool ASeguirLink);

class TArquivoLeitura {
 public:
  // Opens ACaminho for reading (a pipe put in its place does not block the
  // opening). Raises EOSError naming ACaminho.
  explicit TArquivoLeitura(std::string ACaminho);
  ~TArquivoLeitura();
  TArquivoLeitura(const TArquivoLeitura&) = delete;
  TArquivoLeitura& operator=(const TArquivoLeitura&) = delete;

  // The file's size when it was opened.
  uint64_t Tamanho() const { return FAberto.Tamanho; }
  // The file when it was opened.
  const TEstadoArquivo& EstadoAberto() const { return FAberto; }
  // The file now. Raises EOSError naming the path.
  TEstadoArquivo Estado() const;
  // True when the file is still as AAntes (measured through this object)
  // and no writing during the reading can have gone unseen. A file's times
  // only move by the clock's coarse tick: a file last changed in the tick
  // this object was opened in could be written again within that tick
  // without its times moving. Such a reading counts as changed, and the
  // call first waits (about one tick, at most a second) until the clock
  // has left that tick, so that reading the file again can tell. A change
  // stamped far ahead of the clock (the clock set back since) is judged by
  // the times alone, as before. Raises EOSError naming the path.
  bool Inalterado(const TEstadoArquivo& AAntes) const;
  // Up to ATamanho bytes from where the last reading stopped, fewer only at
  // the end of the file; 0 at the end. Raises EOSError naming the file.
  size_t Ler(void* ADestino, size_t ATamanho);
  // Up to ATamanho bytes at APosicao; fewer only at the end of the file.
  // Raises EOSError naming the file.
  size_t LerEm(uint64_t APosicao, void* ADestino, size_t ATamanho) const;
  const std::string& Caminho() const { return FCaminho; }
  int Descritor() const { return FDescritor; }  // for the platform layer's copies

 private:
  std::string FCaminho;
  int FDescritor = -1;
  TEstadoArquivo FAberto;
  int64_t FAbertoEmNs = 0;  // the coarse clock when the file was opened
};

}  // namespace velmarith::plataforma
