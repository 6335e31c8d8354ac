#pragma once
// The ZIP archive writer every backup uses: Deflate at its maximum level
// with an entry stored when deflating would not shrink it, every file
// entry encrypted when the password is not empty (traditional PKWARE or
// WinZip AES-256, as the task chose), UTF-8 entry names, modification times
// and permissions recorded.
//
// The archive is laid down by our own writer (GravadorZip) while the files
// are still being deflated. An archive already at the path is added to: its
// entries are copied as stored, and an entry of the same name is replaced.
// Nothing reaches the archive path until Fechar has written it completely.
// One thread uses a writer at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Zip/CriptografiaZip.h"

namespace velmarith {

class TCancelamento;
class TChavesAesZip;

// A file of the list that the archive was closed without: it went away or
// became unreadable after it was listed (Codigo: its errno), or it changed
// every time it was read (Codigo 0).
struct TArquivoOmitido {
  std::string Caminho;
  int Codigo = 0;
};

// Progress of Fechar, for a watcher on another thread: ABytes of the
// sources read (a file read again counts again), AArquivos file entries laid
// down. Called on the deflate workers' threads and on Fechar's, possibly at
// once.
using TProgressoZip = std::function<void(uint64_t AArquivos, uint64_t ABytes)>;

class TEscritorZip {
 public:
  // AChaves (optional): keeps the AES keys derived, for the verification
  // that reads the archive back. Raises when a file at AArquivoZip is not a
  // ZIP archive.
  TEscritorZip(const std::string& AArquivoZip, const TSenhaZip& ASenha,
               TChavesAesZip* AChaves = nullptr);
  ~TEscritorZip();  // an archive that was not closed never reaches its path
  TEscritorZip(const TEscritorZip&) = delete;
  TEscritorZip& operator=(const TEscritorZip&) = delete;

  // ANomeEntrada: relative, "/" separated, no drive, no dots; UTF-8 (a name
  // that is not valid UTF-8 is read as Windows-1252).
  void AdicionarArquivo(const std::string& ACaminhoDisco, const std::string& ANomeEntrada);
  // The link ACaminhoDisco as a link entry (never followed).
  void AdicionarLink(const std::string& ACaminhoDisco, const std::string& ANomeEntrada);
  // ANomeEntrada ends with "/"; ACaminhoDisco gives its time and permissions.
  void AdicionarDiretorio(const std::string& ACaminhoDisco, const std::string& ANomeEntrada);
  // An entry of the program's own, made when the archive is laid down and
  // every entry added before it is in place (AGerar may look at
  // Omitidos()): a file of mode 0600 with the time of the call, deflated
  // and encrypted as the rest.
  void AdicionarGerado(const std::string& ANomeEntrada, std::function<std::string()> AGerar);
  // Writes the archive; raises the writer's error when it cannot. A file
  // entry holds one version of its file: bytes, time and permissions from
  // one open descriptor that did not change while it was read; a file that
  // keeps changing, or that went away or became unreadable since it was
  // added, is left out and listed in Omitidos.
  void Fechar();
  const std::vector<TArquivoOmitido>& Omitidos() const;
  // Before Fechar: where its progress goes.
  void DefinirProgresso(TProgressoZip AProgresso);
  // A cancelled run stops Fechar between blocks (in the deflate workers
  // too) with ETarefaCancelada; nothing reaches the archive path. May be
  // null (the default): the writing cannot be cancelled.
  void DefinirCancelamento(const TCancelamento* ACancelamento);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace velmarith
