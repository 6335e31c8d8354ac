#pragma once
// A TCP server on a loopback port of its own that accepts every connection
// and never says a word: what a client meets when a server hangs after the
// handshake. The connections stay open until the server is destroyed.

#include <atomic>
#include <thread>
#include <vector>

namespace velmarith::testes {

class TServidorMudo {
 public:
  TServidorMudo();
  ~TServidorMudo();
  TServidorMudo(const TServidorMudo&) = delete;
  TServidorMudo& operator=(const TServidorMudo&) = delete;

  int Porta() const { return FPorta; }
  // Connections accepted so far.
  int Aceitas() const { return FAceitas; }

 private:
  int FOuvinte = -1;
  int FPorta = 0;
  std::atomic<int> FAceitas{0};
  std::vector<int> FConexoes;  // touched by the accepting thread only, until it ends
  std::thread FAceitar;
};

}  // namespace velmarith::testes
