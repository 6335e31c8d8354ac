#pragma once
// The file jobs' own worker: one thread that runs the queued file jobs one
// after the other, in the order they were queued. The scheduling pass only
// queues them, so it never waits for a file job, and two file jobs never run
// at once (they share the staging folder under the temporary directory).
//
// Ownership: the queue owns its thread and the runs that wait. A run is a
// function that does the whole job, records its state and reports its
// failures: it must raise nothing.
// Thread safety: every member may be called from any thread but the
// worker's own (a run that waited for the queue would wait for itself).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmarith {

class TFilaArquivos {
 public:
  using TExecucao = std::function<void()>;

  TFilaArquivos();
  // Drops the runs that wait and waits for the running one to end.
  ~TFilaArquivos();
  TFilaArquivos(const TFilaArquivos&) = delete;
  TFilaArquivos& operator=(const TFilaArquivos&) = delete;

  // Queues a run of task ASecao behind the others. False, and nothing
  // queued, when a run of ASecao already waits: that one serves both.
  bool Enfileirar(const std::string& ASecao, TExecucao AExecucao);
  // Whether a run of ASecao waits for its turn (the running one does not).
  bool Aguardando(const std::string& ASecao) const;
  // Drops the run of ASecao that waits for its turn; false when none waits.
  bool Remover(const std::string& ASecao);
  // Whether no run waits and none runs.
  bool Ociosa() const;
  // Drops the runs that have not started; returns their tasks' sections in
  // queue order. The running one goes on.
  std::vector<std::string> Descartar();
  // Waits until no run waits and none runs, or ALimite passes; true when
  // the queue is idle.
  bool AguardarOciosa(std::chrono::milliseconds ALimite) const;

 private:
  void Trabalhar();

  mutable std::mutex FMutex;
  mutable std::condition_variable FMudou;
  std::deque<std::pair<std::string, TExecucao>> FFila;
  bool FOcupada = false;
  bool FEncerrar = false;
  std::thread FTrabalhador;  // last: starts once the members above exist
};

}  // namespace velmarith
