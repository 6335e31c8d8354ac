#pragma once
// Derives the AES keys of an archive's entries ahead of their reading, on
// every core: deriving an entry's keys (PBKDF2, 1000 rounds) costs far more
// than decrypting and writing a small file, so a reader that opens the
// entries one after the other would spend nearly all its time there on one
// core. Worker threads read each AES entry's salt and derive its keys, in
// the archive's order, at most JANELA entries ahead of the one being read
// (the keys kept are bounded, and wiped when used or at the end).
//
// The reader is given the keys (TLeitorZip::UsarChaves) for this object's
// life; an entry whose keys could not be derived ahead (its salt could not
// be read) is derived by the reader itself, which also reports its fault.
// One thread calls Aguardar, in the archive's order; the workers are
// internal.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Zip/CifraAesZip.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

class TDerivacaoAesAntecipada {
 public:
  static constexpr size_t JANELA = 512;

  // ALeitor outlives this object. Nothing starts for an archive without AES
  // entries or with an empty password.
  TDerivacaoAesAntecipada(TLeitorZip& ALeitor, const std::string& ASenha);
  ~TDerivacaoAesAntecipada();  // stops and joins the workers; the keys are wiped
  TDerivacaoAesAntecipada(const TDerivacaoAesAntecipada&) = delete;
  TDerivacaoAesAntecipada& operator=(const TDerivacaoAesAntecipada&) = delete;

  // Before the AES entry AEntrada is opened: waits until a worker derived
  // its keys or gave up on them, and forgets those of the entry before.
  void Aguardar(const TEntradaZip& AEntrada);

 private:
  struct TItem {
    size_t Indice = 0;  // in the reader's entries
    std::array<unsigned char, TChavesAesZip::TAMANHO_SAL> Sal{};
    bool Lido = false;    // the salt was read
    bool Pronto = false;  // derived or given up
  };
  TLeitorZip& FLeitor;
  std::unique_ptr<TChavesAesZip> FChaves;
  std::vector<TItem> FItens;  // the AES entries, in the archive's order
  std::mutex FMutex;
  std::condition_variable FTrabalho;  // a worker may take the next item
  std::condition_variable FPronto;    // an item is done
  size_t FProximo = 0;                // next item a worker takes
  size_t FLendo = 0;                  // item the reader waits for or read last
  bool FParar = false;
  std::vector<std::thread> FTrabalhadores;

  void Trabalhar();
};

}  // namespace velmarith
