#pragma once
// The files of a folder copy, copied on every core: the walk of the source
// tree runs on the caller's thread and hands each file over to workers that
// copy while the walk goes on. What the walk promises stays true: a folder
// exists before anything is copied into it, and it gets its time and
// permissions only once everything below it is in place (a read-only folder
// would refuse its files; a file placed later would change its time).
// Files are copied in no fixed order among themselves.
//
// Failures: the first failure a worker meets (an I/O error, a full disk)
// stops the copy: the walk meets it at its next hand-over, and Concluir
// raises it. A cancel (ACancelamento) stops it the same way, with
// ETarefaCancelada. Either way the files queued are dropped and each file
// being copied is finished (or removed by its copier when it fails), so
// nothing cut short stays under a final name. Files passed over or that
// kept changing reach AAvisos in the order the walk met them, whatever
// worker found them, when Concluir returns; each file placed is noted in
// ARegistro (either may be null).
//
// Threads: one thread (the walk's) calls the members; the workers are the
// object's own and are joined when it goes, dropping what was not copied.
// The operations run on the workers, several at once.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmarith {

class TAvisosCopia;
class TCancelamento;
class TRegistroCopia;

// What became of one file.
struct TDesfechoCopia {
  enum TTipo { Copiado, Alterado, Ilegivel } Tipo = Copiado;
  int Codigo = 0;  // Ilegivel: the errno that kept it out
  uint64_t Tamanho = 0;
  uint32_t Crc = 0;  // Copiado: the size and the CRC of the version copied
};

struct TOperacoesCopia {
  // Copies one file; ANova: its folder was made by this copy, so nothing
  // holds the name yet. Raises only what must fail the whole copy.
  std::function<TDesfechoCopia(const std::filesystem::path& AOrigem,
                               const std::filesystem::path& ADestino, bool ANova)>
      Arquivo;
  // Gives the copy of a folder the source's time and permissions.
  std::function<void(const std::filesystem::path& AOrigem, const std::filesystem::path& ADestino)>
      AtributosPasta;
};

class TCopiaParalela {
 public:
  // ARaizNova: the folder the top-level files go into was made by this copy.
  TCopiaParalela(TOperacoesCopia AOperacoes, bool ARaizNova, TAvisosCopia* AAvisos,
                 TRegistroCopia* ARegistro, const TCancelamento* ACancelamento);
  ~TCopiaParalela();
  TCopiaParalela(const TCopiaParalela&) = delete;
  TCopiaParalela& operator=(const TCopiaParalela&) = delete;

  // The walk entered the folder AOrigem, copied to ADestino (ANova: made
  // now, not found there); files handed over until SairPasta go into it.
  void EntrarPasta(const std::filesystem::path& AOrigem, const std::filesystem::path& ADestino,
                   bool ANova);
  // The walk left the folder last entered.
  void SairPasta();
  // Hands a file over. Raises a worker's failure, or ETarefaCancelada.
  void Arquivo(const std::filesystem::path& AOrigem, const std::filesystem::path& ADestino);
  // A file or folder the walk passed over, told in its place in the order.
  void Ilegivel(const std::filesystem::path& ACaminho, int ACodigo);
  // Waits until every file handed over is copied, then raises the first
  // failure, or ETarefaCancelada, or hands the warnings on.
  void Concluir();

 private:
  struct TPasta;
  struct TItem {
    std::filesystem::path Origem, Destino;
    std::shared_ptr<TPasta> Pasta;
    uint64_t Ordem;
  };
  struct TAviso {
    uint64_t Ordem;
    std::string Caminho;
    TDesfechoCopia Desfecho;
  };

  void Trabalhar();
  // The oldest file queued; false when none (after waiting for one or for
  // the end, with AEsperar).
  bool Retirar(TItem& AItem, bool AEsperar);
  void Copiar(const TItem& AItem);
  bool Parada() const;
  void Liberar(const std::shared_ptr<TPasta>& APasta, bool AAplicar);
  void Parar();
  bool Interrompida() const;  // FMutex held

  TOperacoesCopia FOperacoes;
  TAvisosCopia* FAvisos;
  TRegistroCopia* FRegistro;
  const TCancelamento* FCancelamento;
  bool FRaizNova;
  std::vector<std::shared_ptr<TPasta>> FPilha;  // the walk's folders, innermost last
  uint64_t FOrdem = 0;

  mutable std::mutex FMutex;
  std::condition_variable FTrabalho, FEspaco;  // for the workers; for the walk
  std::deque<TItem> FFila;
  size_t FOciosos = 0;            // workers waiting for a file
  bool FEsperandoEspaco = false;  // the walk waits for room in the queue
  bool FEncerrar = false;
  std::exception_ptr FErro;
  std::vector<TAviso> FAvisosPendentes;
  std::vector<std::thread> FTrabalhadores;  // last: start once the members above exist
};

}  // namespace velmarith
