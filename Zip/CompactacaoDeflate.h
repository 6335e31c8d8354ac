#pragma once
// Deflates many files at once, one file per worker thread, before the ZIP
// writer lays them out. A file larger than one piece is shared out: a worker
// with no file left takes its next piece, and the pieces are joined in order
// into the one Deflate stream (DeflateEncadeado), so a single large file (a
// database dump) keeps every core busy. Each file is read from one open descriptor, measured
// before and after: a file written to meanwhile is read again, from the
// start, up to TENTATIVAS_LEITURA times, so an entry never mixes versions. Each result says whether
// deflating shrinks the file; when it does not, the entry is to be stored and its deflated data is
// dropped. Deflated data stays in memory up to a budget and goes to an
// unnamed temporary file past it, so a large backup never needs its whole
// compressed size in memory. Given a password, the workers also encrypt the
// deflated data (WinZip AES-256), so every core derives entries' keys.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmarith {

class TArquivoTransbordo;
class TCancelamento;
class TCifraAesZip;
class TChavesAesZip;

// One file's deflated data: chunks in memory or ranges of the overflow file.
struct TDeflateResultado {
  struct TTrecho {
    std::string Memoria;  // the bytes, when in memory
    off_t Posicao = -1;   // else their place in the overflow file
    size_t Tamanho = 0;
  };
  bool Armazenar = true;  // stored: deflating would not shrink the file
  bool Cifrado = false;   // AES-encrypted: salt and verifier, data, authentication code
  // A stored file's AES keys, derived by the worker so that the writer only
  // encrypts (deriving them costs far more than encrypting a small file).
  std::shared_ptr<TCifraAesZip> CifraArmazenado;
  uint32_t Crc = 0;  // of the file's bytes
  uint64_t TamanhoOriginal = 0;
  uint64_t TamanhoComprimido = 0;  // of the entry's data as kept
  std::vector<TTrecho> Trechos;
  // The file as it was read: its time and permission bits come from the
  // descriptor its bytes were read from.
  time_t Modificacao = 0;
  uint32_t Permissoes = 0;
  uint32_t Uid = 0, Gid = 0;
  // The file changed while it was read, every time it was read
  // (TENTATIVAS_LEITURA): nothing of it is kept.
  bool Alterado = false;
  // Pieces of it deflated by workers other than the one that read it.
  size_t PedacosAjudados = 0;
  std::string Erro;    // the file could not be read: the system's text and the path
  int CodigoErro = 0;  // errno of that failure; 0 when it was no refusal
};

// Readings of a file that keeps changing before it is given up.
inline constexpr int TENTATIVAS_LEITURA = 3;

class TCompactacaoDeflate {
 public:
  // Places overflow in ADiretorioTransbordo (a folder on a volume with room).
  // AOrcamentoMemoria: deflated bytes kept in memory, all files together.
  // ASenhaAes: the password's bytes when deflated entries are to be
  // encrypted with AES-256, else empty. Stored entries are never encrypted
  // here.
  // AChaves (optional) keeps the AES keys derived, for the verification.
  explicit TCompactacaoDeflate(std::string ADiretorioTransbordo,
                               uint64_t AOrcamentoMemoria = 256ull << 20,
                               std::string ASenhaAes = {}, TChavesAesZip* AChaves = nullptr);
  ~TCompactacaoDeflate();
  TCompactacaoDeflate(const TCompactacaoDeflate&) = delete;
  TCompactacaoDeflate& operator=(const TCompactacaoDeflate&) = delete;

  // Deflates every file (raw Deflate, for ZIP entries) at least as tightly as
  // zlib's maximum level.
  // Results are in the order of ACaminhos; ATamanhos are the sizes expected,
  // used to hand the largest files out first.
  std::vector<TDeflateResultado> Executar(const std::vector<std::string>& ACaminhos,
                                          const std::vector<uint64_t>& ATamanhos);

  // The same, in the background and in the order given, for a writer that
  // lays the entries down one after the other while later files are still
  // being deflated: Resultado waits for file AIndice (and raises what
  // stopped the workers); Descartar gives its memory back once written.
  void Iniciar(const std::vector<std::string>& ACaminhos);
  const TDeflateResultado& Resultado(size_t AIndice);
  void Descartar(size_t AIndice);

  // Set before Executar or Iniciar, when wanted: called on the workers'
  // threads, possibly at once, with the bytes of each piece of a file as it
  // is read (a file read again counts again).
  std::function<void(uint64_t ABytes)> AoLer;
  // A cancelled run stops every worker at its next piece, and Resultado
  // raises ETarefaCancelada. Set before Iniciar or Executar; may be null.
  void DefinirCancelamento(const TCancelamento* ACancelamento) { FCancelamento = ACancelamento; }

  // Reads ATamanho bytes of the result from AOffset on into ADestino.
  void Ler(const TDeflateResultado& AResultado, uint64_t AOffset, char* ADestino,
           size_t ATamanho) const;

 private:
  struct TAreaTrabalho;
  struct TArquivoEmPedacos;
  enum class TLeitura { Pronta, Alterada, Refazer };
  void Deflate(const std::string& ACaminho, TDeflateResultado& AResultado, TAreaTrabalho& AArea);
  TLeitura DeflateUmaVez(const std::string& ACaminho, TDeflateResultado& AResultado,
                         TAreaTrabalho& AArea, bool AManter);
  void Guardar(const unsigned char* ADados, size_t ATamanho, TDeflateResultado& AResultado);
  void Liberar(TDeflateResultado& AResultado);
  void Trabalhar(const std::vector<std::string>& ACaminhos, const std::vector<size_t>& AOrdem);
  void Parar();
  // Piece sharing (CompactacaoDeflatePedacos.cpp). Under FMutexPedacos:
  // hands out APedacos' next piece, false when none is left.
  bool ReservarPedaco(TArquivoEmPedacos& APedacos, size_t& APedaco);
  // Reads and deflates piece APedaco, then joins in order every piece ready.
  void DeflatePedaco(TArquivoEmPedacos& APedacos, size_t APedaco, TAreaTrabalho& AArea);
  void Juntar(TArquivoEmPedacos& APedacos);
  // Deflates other files' pieces while there are any; AEsperar (a worker
  // with no file left): waits for more until no file is being read any more.
  void Ajudar(TAreaTrabalho& AArea, bool AEsperar);
  TLeitura Concluir(TArquivoEmPedacos& APedacos);

  std::string FDiretorioTransbordo;
  std::string FSenhaAes;
  TChavesAesZip* FChaves;
  const TCancelamento* FCancelamento = nullptr;
  std::unique_ptr<TArquivoTransbordo> FTransbordo;  // made on first need
  std::mutex FMutexTransbordo;
  uint64_t FOrcamentoMemoria;
  std::atomic<uint64_t> FEmMemoria{0};  // deflated bytes held in memory

  // The workers and what they hand over.
  std::vector<std::string> FCaminhos;
  std::vector<size_t> FOrdem;
  std::vector<TDeflateResultado> FResultados;
  std::vector<char> FProntos;  // under FMutexPronto
  std::atomic<size_t> FProximo{0};
  std::atomic<bool> FParado{false};  // a file in progress stops at its next piece
  std::mutex FMutexPronto;
  std::condition_variable FPronto;
  std::exception_ptr FFalha;
  std::vector<std::jthread> FThreads;
  // Files whose pieces are being handed out, and workers still taking files.
  std::mutex FMutexPedacos;
  std::condition_variable FPedacos;
  std::vector<TArquivoEmPedacos*> FEmPedacos;
  int FDonos = 0;
};

}  // namespace velmarith
