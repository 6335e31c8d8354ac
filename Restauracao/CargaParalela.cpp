/*
 * Runs the statements of a SQL dump on one or two connections at once. Linhas queues statements,
 * and each worker thread takes the next one and runs it on its own connection, committing after
 * every LOTE_BYTES of statement text. The queue, its byte count, the count of running statements
 * and the first failure are shared under FMutex and signalled through FMudou. Primeiras, Sessao,
 * Sozinha and Concluir first drain the queue through Esperar, because afterwards the caller's
 * thread uses the connections directly. After a failure the queue is dropped and the next call
 * raises EFalhaCarga.
 */
#include "Restauracao/CargaParalela.h"

#include "Restauracao/ConexaoRestauracao.h"

namespace velmarith {

namespace {

// The settings of a bulk load; the dump's own SET statements come after
// them and may change them again.
constexpr std::string_view SESSAO_CARGA =
    "SET SESSION unique_checks = 0, foreign_key_checks = 0, autocommit = 0";

}  // namespace

// Keeps the first 80 characters, turns line breaks and tabs into spaces, and adds "..." when the
// statement was cut.
std::string ResumoInstrucao(std::string_view AInstrucao) {
  std::string texto(AInstrucao.substr(0, 80));
  for (char& c : texto)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return AInstrucao.size() > 80 ? texto + "..." : texto;
}

TCargaParalela::TCargaParalela(TConexaoRestauracao& APrincipal,
                               std::unique_ptr<TConexaoRestauracao> ASegunda)
    : FSegunda(std::move(ASegunda)) {
  FConexoes.push_back({&APrincipal, false});
  if (FSegunda) FConexoes.push_back({FSegunda.get(), false});
  // The session settings are applied before any thread starts, so they precede every queued
  // statement.
  for (auto& c : FConexoes) c.Conexao->Executar(SESSAO_CARGA);
  // One thread per connection. FConexoes is not resized while the threads run, so each thread's
  // reference to its own entry stays valid.
  for (size_t i = 0; i < FConexoes.size(); ++i) FThreads.emplace_back([this, i] { Trabalhar(i); });
}

TCargaParalela::~TCargaParalela() { Abandonar(); }

// Queued statements are dropped, not committed. FParar stays set, so the threads do not restart.
// Only after the join is the second connection released.
void TCargaParalela::Abandonar() {
  {
    std::lock_guard<std::mutex> trava(FMutex);
    FParar = true;
    FFila.clear();
    FBytes = 0;
  }
  FMudou.notify_all();
  for (auto& t : FThreads)
    if (t.joinable()) t.join();
  FThreads.clear();
  if (FSegunda) {
    FConexoes.resize(1);
    FSegunda.reset();
  }
}

void TCargaParalela::Trabalhar(size_t AIndice) {
  TConexaoCarga& minha = FConexoes[AIndice];
  // Counts the bytes run on this connection since its last COMMIT.
  uint64_t semCommit = 0;
  std::unique_lock<std::mutex> trava(FMutex);
  for (;;) {
    FMudou.wait(trava, [&] { return FParar || !FFila.empty(); });
    if (FParar) return;
    TItem item = std::move(FFila.front());
    FFila.pop_front();
    FBytes -= item.Texto.size();
    ++FRodando;
    // Marks uncommitted work on this connection for Esperar.
    minha.Pendente = true;
    trava.unlock();
    // Wakes Linhas, which may be waiting for room in the queue.
    FMudou.notify_all();
    std::string falha;
    try {
      minha.Conexao->Executar(item.Texto);
      semCommit += item.Texto.size();
      if (semCommit >= LOTE_BYTES) {
        minha.Conexao->Executar("COMMIT");
        semCommit = 0;
      }
    } catch (const std::exception& e) {
      falha = "Erro na instrução da linha " + std::to_string(item.Linha) + " (" +
              ResumoInstrucao(item.Texto) + "): " + e.what();
    }
    trava.lock();
    --FRodando;
    // Only the first failure is kept; later ones are dropped.
    if (!falha.empty() && FFalha.empty()) {
      FFalha = std::move(falha);
      // What came after the failed statement does not run.
      FFila.clear();
      FBytes = 0;
    }
    FMudou.notify_all();
  }
}

void TCargaParalela::Linhas(std::string_view AInstrucao, uint64_t ALinha) {
  std::unique_lock<std::mutex> trava(FMutex);
  // Waits for room: fewer than FILA_ITENS items and at most FILA_BYTES bytes. An empty queue
  // accepts any statement, so one larger than FILA_BYTES still goes in.
  FMudou.wait(trava, [&] {
    return !FFalha.empty() || FFila.empty() ||
           (FFila.size() < FILA_ITENS && FBytes + AInstrucao.size() <= FILA_BYTES);
  });
  if (!FFalha.empty()) throw EFalhaCarga(FFalha);
  FFila.push_back({std::string(AInstrucao), ALinha});
  FBytes += AInstrucao.size();
  trava.unlock();
  FMudou.notify_all();
}

void TCargaParalela::Esperar() {
  {
    std::unique_lock<std::mutex> trava(FMutex);
    // Waits until the queue is empty and no statement is running, or until a failure has been
    // recorded.
    FMudou.wait(trava, [&] { return !FFalha.empty() || (FFila.empty() && FRodando == 0); });
    if (!FFalha.empty()) throw EFalhaCarga(FFalha);
  }
  // Every thread waits on an empty queue now: the connections are this
  // thread's until the next Linhas.
  for (auto& c : FConexoes) {
    // Commits only the connections that ran something since their last commit.
    if (!c.Pendente) continue;
    c.Conexao->Executar("COMMIT");
    c.Pendente = false;
  }
}

void TCargaParalela::Primeiras(std::string_view AInstrucao) {
  Esperar();
  // Runs on the main connection alone and commits at once.
  FConexoes.front().Conexao->Executar(AInstrucao);
  FConexoes.front().Conexao->Executar("COMMIT");
}

void TCargaParalela::Sessao(std::string_view AInstrucao) {
  Esperar();
  // Runs on every connection, so both sessions keep the same settings.
  for (auto& c : FConexoes) c.Conexao->Executar(AInstrucao);
}

void TCargaParalela::Sozinha(std::string_view AInstrucao) {
  Esperar();
  FConexoes.front().Conexao->Executar(AInstrucao);
}

void TCargaParalela::Concluir() { Esperar(); }

}  // namespace velmarith
