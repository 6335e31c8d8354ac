#pragma once
// Runs a dump's checked statements on one or two connections to the
// database being restored. The caller (one thread: it reads, cuts and checks
// the dump) hands over each statement by kind:
//
// - Linhas: a plain INSERT of rows. It goes into a bounded queue (at most
//   FILA_ITENS statements and FILA_BYTES bytes, one statement always fits)
//   and whichever connection is free runs it; rows of one table may land on
//   both connections at once. Each connection commits every LOTE_BYTES of
//   rows it ran.
// - Primeiras: the first rows into a table that may be empty. They wait as
//   Sessao does, run on the main connection and are committed at once: an
//   INSERT into an empty table under the bulk settings locks the whole table
//   until its commit, and the other connection's rows into it would wait.
// - Sessao: session state (SET). It waits until every row before it is in
//   and committed, then runs on every connection, in turn.
// - Sozinha: anything else (definitions, DROP, ...). It waits as Sessao does
//   and runs on the main connection alone, so the dump's order holds.
//
// Every connection starts with the settings of a bulk load: unique_checks
// and foreign_key_checks off, autocommit off (rows are committed in
// batches and at every wait). Binary logging stays as the account has it.
//
// A failure of a queued statement is raised (EFalhaCarga, naming its line)
// by the next call; the statements queued after it never run. Raises
// EvmErro with the server's message for Sessao and Sozinha.
//
// Owns the second connection and the threads; the main connection is the
// caller's and must outlive this object. The destructor (or Abandonar)
// stops the threads: queued statements are dropped, and the second
// connection is closed so that its open transaction is rolled back and
// holds no lock on what the caller drops next.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Plataforma/Erros.h"

namespace velmarith {

class TConexaoRestauracao;

// A queued statement failed; the message names its line.
class EFalhaCarga : public EvmErro {
 public:
  explicit EFalhaCarga(const std::string& AMensagem) : EvmErro(AMensagem) {}
};

// The first 80 characters of a statement, on one line, for messages.
std::string ResumoInstrucao(std::string_view AInstrucao);

class TCargaParalela {
 public:
  static constexpr size_t FILA_ITENS = 64;
  static constexpr size_t FILA_BYTES = 8u << 20;
  static constexpr uint64_t LOTE_BYTES = 16u << 20;

  // ASegunda may be null: then every statement runs on APrincipal.
  TCargaParalela(TConexaoRestauracao& APrincipal, std::unique_ptr<TConexaoRestauracao> ASegunda);
  ~TCargaParalela();
  TCargaParalela(const TCargaParalela&) = delete;
  TCargaParalela& operator=(const TCargaParalela&) = delete;

  bool DuasConexoes() const { return FConexoes.size() > 1; }

  void Linhas(std::string_view AInstrucao, uint64_t ALinha);
  void Primeiras(std::string_view AInstrucao);
  void Sessao(std::string_view AInstrucao);
  void Sozinha(std::string_view AInstrucao);
  // Waits for the queue and commits everything.
  void Concluir();
  // Stops the threads and closes the second connection (see above).
  void Abandonar();

 private:
  struct TItem {
    std::string Texto;
    uint64_t Linha = 0;
  };
  struct TConexaoCarga {
    TConexaoRestauracao* Conexao = nullptr;
    bool Pendente = false;  // rows not committed yet
  };

  void Trabalhar(size_t AIndice);
  // Waits until the queue is empty and no statement runs, raises a failure,
  // and commits every connection with rows pending.
  void Esperar();

  std::unique_ptr<TConexaoRestauracao> FSegunda;
  std::vector<TConexaoCarga> FConexoes;
  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FMudou;  // queue, running count, failure or stop changed
  std::deque<TItem> FFila;
  size_t FBytes = 0;    // of the statements in FFila
  size_t FRodando = 0;  // statements taken off the queue and not done
  std::string FFalha;   // first failure of a queued statement
  bool FParar = false;
};

}  // namespace velmarith
