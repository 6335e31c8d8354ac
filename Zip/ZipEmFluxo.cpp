/*
 * Writes a ZIP archive of one deflated entry from bytes handed over as a stream whose size is not
 * known in advance. Acrescentar cuts the input into pieces of TAMANHO_PEDACO bytes, and Enviar
 * queues them for the worker threads. Each worker computes a piece's CRC and deflates it on its
 * own, passing every non-final piece through EncadearDeflate. Gravar, under the mutex, writes
 * finished pieces in index order: it combines their CRCs, encrypts them and appends them to a
 * temporary file. Fechar must run for the archive to be kept; otherwise the destructor deletes the
 * temporary file.
 */
#include "Zip/ZipEmFluxo.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Plataforma/ArquivosBackup.h"
#include "Plataforma/Descritores.h"
#include "Plataforma/Erros.h"
#include "Zip/CifraAesZip.h"
#include "Zip/CifraTradicionalZip.h"
#include "Zip/DeflateEncadeado.h"
#include "Zip/EntradaDisco.h"
#include "Zip/GravadorZip.h"

namespace velmarith {

namespace {

constexpr uint16_t METODO_DEFLATE = 8;
// Pieces out at once, per worker: one being deflated, one waiting.
constexpr size_t PEDACOS_POR_TRABALHADOR = 2;

// hardware_concurrency may report 0; the clamp keeps the count between 1 and 8.
size_t Trabalhadores() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

}  // namespace

struct TZipEmFluxo::TImpl {
  struct TPedaco {
    // Gives the order in which Gravar writes the piece, whatever order the workers finish in.
    size_t Indice;
    std::string Dados;
    bool Final;
  };
  struct TPronto {
    std::string Deflate;
    uint32_t Crc;
    // The uncompressed length, which crc32_combine needs to join this piece's CRC to the running
    // one.
    size_t Original;
  };

  std::string ArquivoZip, Temporario;
  int Fd = -1;
  std::optional<TGravadorZip> Gravador;
  std::optional<TCifraTradicionalZip> Tradicional;
  std::unique_ptr<TCifraAesZip> Aes;
  // Starts at the size of the encryption header, because the recorded stored size includes it.
  uint64_t Gravado = 0;  // the entry's data written, encryption included
  bool Fechado = false;

  // The producer's side.
  std::string Pedaco;  // being filled
  // The index of the next piece, and so the count sent so far; Fechar waits until ProximoGravar
  // reaches it.
  size_t Enviados = 0;
  uint64_t Recebidos = 0;

  // Shared, under Mutex.
  std::mutex Mutex;
  std::condition_variable Mudou;
  std::deque<TPedaco> Fila;
  std::map<size_t, TPronto> Prontos;  // deflated, waiting for an earlier piece
  size_t ProximoGravar = 0;
  size_t Fora = 0;  // handed out and not written yet
  bool Parar = false;
  // Holds the first worker exception; Enviar and Fechar rethrow it on the producer's thread.
  std::exception_ptr Falha;
  uint32_t Crc = 0;
  uint64_t Original = 0;
  std::vector<std::jthread> Threads;

  void Trabalhar();
  void Gravar();
  void Enviar(bool AFinal);
  void Encerrar();
};

void TZipEmFluxo::TImpl::Trabalhar() {
  // A failed allocation is thrown inside the try below, so it reaches Falha instead of ending the
  // thread.
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(NIVEL_DEFLATE);
  // The output size is the bound plus FOLGA_ENCADEAMENTO. Compression is given only the bound,
  // which leaves room for EncadearDeflate to grow the output.
  std::vector<unsigned char> saida(
      compressor
          ? libdeflate_deflate_compress_bound(compressor, TAMANHO_PEDACO) + FOLGA_ENCADEAMENTO
          : 0);
  std::unique_lock trava(Mutex);
  try {
    if (!compressor) throw EvmErro("Deflate: sem memória");
    for (;;) {
      Mudou.wait(trava, [&] { return Parar || !Fila.empty(); });
      // Parar wins over a non-empty queue, so pieces still queued are dropped once stopping
      // starts.
      if (Parar) break;
      TPedaco pedaco = std::move(Fila.front());
      Fila.pop_front();
      // The lock is released while compressing, so other workers and the producer can go on.
      trava.unlock();
      const auto* dados = reinterpret_cast<const unsigned char*>(pedaco.Dados.data());
      TPronto pronto{{},
                     static_cast<uint32_t>(libdeflate_crc32(0, dados, pedaco.Dados.size())),
                     pedaco.Dados.size()};
      size_t n = libdeflate_deflate_compress(compressor, dados, pedaco.Dados.size(), saida.data(),
                                             saida.size() - FOLGA_ENCADEAMENTO);
      if (n == 0) throw EvmErro("Deflate: saída maior que o previsto");
      if (!pedaco.Final) n = EncadearDeflate(saida.data(), n);
      pronto.Deflate.assign(reinterpret_cast<const char*>(saida.data()), n);
      pedaco.Dados = std::string();
      trava.lock();
      Prontos.emplace(pedaco.Indice, std::move(pronto));
      // Whichever worker finishes writes every piece that is now in order, not only its own.
      Gravar();
    }
  } catch (...) {
    // The exception may come from compression, thrown unlocked, or from Gravar, thrown locked.
    if (!trava.owns_lock()) trava.lock();
    if (!Falha) Falha = std::current_exception();
    Parar = true;
    Mudou.notify_all();
  }
  libdeflate_free_compressor(compressor);
}

// Writes, in order, the pieces back from the workers; under the lock, so
// the archive is written by one thread at a time.
void TZipEmFluxo::TImpl::Gravar() {
  // Writes while the lowest ready index is ProximoGravar. For example, with 3 and 4 ready and 2
  // expected, nothing is written; when 2 arrives, pieces 2, 3 and 4 go out in one call.
  for (auto p = Prontos.begin(); p != Prontos.end() && p->first == ProximoGravar;
       p = Prontos.erase(p), ++ProximoGravar, --Fora) {
    TPronto& pronto = p->second;
    Crc = static_cast<uint32_t>(
        crc32_combine(Crc, pronto.Crc, static_cast<z_off_t>(pronto.Original)));
    Original += pronto.Original;
    auto* dados = reinterpret_cast<unsigned char*>(pronto.Deflate.data());
    // Both ciphers carry state from byte to byte, so they must see the data in write order, as
    // this loop gives it.
    if (Tradicional) Tradicional->Cifrar(dados, pronto.Deflate.size());
    if (Aes) Aes->Cifrar(dados, pronto.Deflate.size());
    Gravador->Escrever(dados, pronto.Deflate.size());
    Gravado += pronto.Deflate.size();
  }
  // Wakes Enviar, which waits for Fora to drop, and Fechar, which waits for ProximoGravar.
  Mudou.notify_all();
}

// Hands the piece being filled to the workers; waits while as many pieces
// as the workers can hold are out.
void TZipEmFluxo::TImpl::Enviar(bool AFinal) {
  std::unique_lock trava(Mutex);
  // Blocks the producer while the workers hold their limit, so memory stays bounded.
  Mudou.wait(trava, [&] { return Falha || Fora < Threads.size() * PEDACOS_POR_TRABALHADOR; });
  if (Falha) std::rethrow_exception(Falha);
  Fila.push_back({Enviados++, std::move(Pedaco), AFinal});
  ++Fora;
  Mudou.notify_all();
  trava.unlock();
  Pedaco = std::string();
  if (!AFinal) Pedaco.reserve(TAMANHO_PEDACO);
}

// Used after a normal close and on failure. The workers leave at their next wait, and the jthreads
// are joined.
void TZipEmFluxo::TImpl::Encerrar() {
  {
    std::lock_guard trava(Mutex);
    Parar = true;
  }
  Mudou.notify_all();
  Threads.clear();  // joins
}

TZipEmFluxo::TZipEmFluxo(std::string AArquivoZip, const std::string& ANomeEntrada,
                         const TSenhaZip& ASenha, time_t AModificacao, uint32_t APermissoes)
    : FImpl(std::make_unique<TImpl>()) {
  TImpl& f = *FImpl;
  f.ArquivoZip = std::move(AArquivoZip);
  // The archive is built beside its target and only replaces it in Fechar.
  f.Temporario = f.ArquivoZip + ".XXXXXX";
  f.Fd = plataforma::CriarArquivoUnico(f.Temporario);
  try {
    f.Gravador.emplace(f.Fd, f.ArquivoZip);
    TCabecalhoZip c;
    c.Nome = ANomeEntrada;
    c.Metodo = METODO_DEFLATE;
    c.Modificacao = AModificacao;
    zip::TEntradaDisco arquivo;
    arquivo.Permissoes = APermissoes & 07777;
    c.AtributosExternos = zip::AtributosExternos(arquivo);
    // Sizes not known yet: ZIP64 fields are reserved, whatever they become.
    c.TamanhoOriginal = c.TamanhoGravado = UINT32_MAX;
    std::string inicio;
    // An empty password means no encryption, whatever scheme is chosen.
    if (!ASenha.Senha.empty() && ASenha.Criptografia == TCriptografiaZip::Aes256) {
      c.Cifra = TCifraEntrada::Aes256;
      f.Aes = std::make_unique<TCifraAesZip>(ASenha.Senha);
      inicio.assign(f.Aes->Cabecalho().begin(), f.Aes->Cabecalho().end());
    } else if (!ASenha.Senha.empty()) {
      c.Cifra = TCifraEntrada::Tradicional;
      c.Descritor = true;
      f.Tradicional.emplace(ASenha.Senha);
      // The CRC is not known yet, so the header's check byte comes from the high byte of the
      // MS-DOS time.
      const auto cabecalho = f.Tradicional->Cabecalho(
          static_cast<unsigned char>(HoraDataDos(c.Modificacao).first >> 8));
      inicio.assign(cabecalho.begin(), cabecalho.end());
    }
    f.Gravador->IniciarEntrada(c);
    f.Gravador->Escrever(inicio.data(), inicio.size());
    f.Gravado = inicio.size();
    f.Pedaco.reserve(TAMANHO_PEDACO);
    for (size_t t = 0; t < Trabalhadores(); ++t) f.Threads.emplace_back([&f] { f.Trabalhar(); });
  } catch (...) {
    f.Encerrar();
    std::error_code erro;
    std::filesystem::remove(f.Temporario, erro);
    try {
      plataforma::FecharDescritor(f.Fd, std::string());
    } catch (const std::exception&) {
    }
    throw;
  }
}

TZipEmFluxo::~TZipEmFluxo() {
  FImpl->Encerrar();
  // Fd is negative only once Fechar has taken the descriptor; until then the unfinished archive is
  // discarded.
  if (FImpl->Fd < 0) return;
  try {
    plataforma::FecharDescritor(FImpl->Fd, std::string());
  } catch (const std::exception&) {
    // the archive is dropped: nothing written through it is kept
  }
  std::error_code erro;
  std::filesystem::remove(FImpl->Temporario, erro);
}

void TZipEmFluxo::Acrescentar(const char* ADados, size_t ATamanho) {
  TImpl& f = *FImpl;
  f.Recebidos += ATamanho;
  while (ATamanho > 0) {
    // A full piece goes once more bytes come: the last piece is the one
    // Fechar hands over, which ends the stream.
    if (f.Pedaco.size() == TAMANHO_PEDACO) f.Enviar(false);
    // If the piece lacks 10 bytes and 25 arrive, 10 complete it. The loop then sends it and starts
    // the next piece with 15.
    const size_t n = std::min(ATamanho, TAMANHO_PEDACO - f.Pedaco.size());
    f.Pedaco.append(ADados, n);
    ADados += n;
    ATamanho -= n;
  }
}

uint64_t TZipEmFluxo::Tamanho() const { return FImpl->Recebidos; }

void TZipEmFluxo::Fechar() {
  TImpl& f = *FImpl;
  if (f.Fechado) return;
  f.Fechado = true;
  // With no input at all, this final piece is empty and still deflated.
  f.Enviar(true);
  {
    std::unique_lock trava(f.Mutex);
    // Every piece sent must be written before the trailer can follow.
    f.Mudou.wait(trava, [&] { return f.Falha || f.ProximoGravar == f.Enviados; });
    if (f.Falha) std::rethrow_exception(f.Falha);
  }
  f.Encerrar();
  // The AES authentication code follows the data and counts in the stored size.
  if (f.Aes) {
    const auto codigo = f.Aes->Autenticacao();
    f.Gravador->Escrever(codigo.data(), codigo.size());
    f.Gravado += codigo.size();
  }
  f.Gravador->TerminarEntrada(f.Crc, f.Original, f.Gravado);
  f.Gravador->Fechar();
  const int fd = f.Fd;
  // Cleared first, so the destructor does not close this descriptor again.
  f.Fd = -1;
  plataforma::FecharDescritor(fd, f.ArquivoZip);
  // The target is replaced only after the archive is complete and closed.
  plataforma::RenomearSubstituindo(f.Temporario, f.ArquivoZip);
}

}  // namespace velmarith
