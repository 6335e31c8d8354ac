#pragma once
// A large table's rows read by two connections at once, each reading every
// other primary-key range of it, and handed out in key order as row lines
// (" (v1,v2,...)"): the same lines, in the same order, that one connection
// reading the whole table would give. Both connections must read the same
// snapshot (IniciarInstantaneoCompartilhado), or the two halves would come
// from different moments.
//
// Threads: one reader thread per connection, started by the constructor and
// joined by the destructor; Proxima is called on the one thread that owns
// the object, which must not use either connection until it is destroyed.
// Memory: at most LIMITE_FILA bytes of row lines wait per reader.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BancoDados/LiteraisSQL.h"

namespace velmarith {

class TConexaoMySQL;
class TResultado;
struct TParametrosConexao;

// Starts APrincipal's transaction, as the single-connection dump always did,
// and tries to open a second connection whose snapshot is the same moment:
// a third, short-lived connection blocks commits (BACKUP STAGE BLOCK_COMMIT,
// which needs the RELOAD privilege and waits at most ESPERA_BLOQUEIO_S for
// commits under way) while both transactions start, then lets go. Returns
// that second connection, or nothing with AMotivo saying why (the account
// lacks RELOAD, the lock was not had in time, a MySQL server without backup
// stages...); APrincipal's transaction is open either way. Raises only when
// APrincipal's own transaction cannot start.
std::unique_ptr<TConexaoMySQL> IniciarInstantaneoCompartilhado(
    TConexaoMySQL& APrincipal, const TParametrosConexao& AParametros, std::string& AMotivo);

constexpr unsigned ESPERA_BLOQUEIO_S = 1;

// " (" + the current row's literals joined by "," + ")".
void MontarLinhaValores(const TResultado& ALinhas, const std::vector<TFormaValor>& AFormas,
                        std::string& ALinha);

// The SELECT of each range of ATabela, in key order, reading AColunas (names
// as they are, quoted here), when the table is worth splitting: an InnoDB
// table, not partitioned, with a one-column integer primary key and at least
// LINHAS_MINIMAS rows by the server's estimate (whose full scan is then in
// key order). Empty otherwise. Runs on AConexao inside its snapshot.
std::vector<std::string> ConsultasFaixas(TConexaoMySQL& AConexao, const std::string& ATabela,
                                         const std::vector<std::string>& AColunas);

class TLeituraFaixas {
 public:
  static constexpr uint64_t LINHAS_MINIMAS = 50000;
  static constexpr size_t LIMITE_FILA = 4u << 20;

  // Range i is read on AConexoes[i % 2].
  TLeituraFaixas(TConexaoMySQL& APrimeira, TConexaoMySQL& ASegunda,
                 std::vector<std::string> AConsultas);
  // Stops the readers (a reader cut short cuts its connection) and joins them.
  ~TLeituraFaixas();
  TLeituraFaixas(const TLeituraFaixas&) = delete;
  TLeituraFaixas& operator=(const TLeituraFaixas&) = delete;

  // The next row line into ALinha; false after the last. Raises a reader's
  // error (the server's message).
  bool Proxima(std::string& ALinha);

 private:
  struct TBloco {
    std::string Texto;
    std::vector<uint32_t> Fins;  // end of each row line in Texto
    bool FimFaixa = false;
  };
  struct TLeitor {
    std::thread Fio;
    std::deque<TBloco> Fila;
    size_t Bytes = 0;
    std::exception_ptr Erro;
    bool Terminou = false;
  };

  void Ler(unsigned AIndice, TConexaoMySQL& AConexao);
  void Entregar(unsigned AIndice, TBloco&& ABloco);
  void Receber(unsigned AIndice);

  std::vector<std::string> FConsultas;
  std::mutex FMutex;
  std::condition_variable FMudou;
  bool FParar = false;
  TLeitor FLeitores[2];
  size_t FFaixa = 0;
  TBloco FAtual;
  size_t FPosicao = 0;
};

}  // namespace velmarith
