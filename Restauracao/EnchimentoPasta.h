#pragma once
// The pieces every folder restore shares (a single copy, or a point in time
// put together from several): entry names checked below the folder, the
// scratch folder being filled without following links, and the folders'
// modes and times set last. Used by the restore's own units only; one
// thread at a time.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Plataforma/ArquivosRestauracao.h"
#include "Restauracao/Acompanhamento.h"

namespace velmarith {

// The entry's name as a path below the folder; raises EvmErro for one that
// would leave it (absolute, a ".." part) or names nothing.
std::filesystem::path CaminhoSeguro(const std::string& ANome);

// A time read from a file or an archive: seconds, and nanoseconds past them.
struct THoraGravada {
  std::time_t Segundos = 0;  // 0: none could be read
  long Nanos = 0;
};

// A folder's mode and time as recorded, set once everything in it is there.
struct TPastaGravada {
  std::filesystem::path Relativo;
  std::optional<unsigned> Modo;  // none when the copy records no Unix mode
  THoraGravada Modificado;
};

// Writes into the scratch folder, counting bytes for the progress. Names
// are relative to the folder and reached without following links: a name
// through a link or a file raises EvmErro naming it.
class TEnchimento {
 public:
  TEnchimento(const std::filesystem::path& APasta, const TAcompanhamento& AAcompanhamento,
              TRelatorioRestauracao& ARelatorio, uint64_t ATotal);

  void VerificarCancelamento() const;
  // The folder is made now; its mode and time are set last (AjustarPastas).
  void Pasta(const std::filesystem::path& ARelativo, std::optional<unsigned> AModo,
             THoraGravada AModificado);
  // AModo: the permission bits recorded, given exactly (not through the
  // umask; 0600 when none are recorded). Set-uid, set-gid and sticky bits
  // are dropped and reported: the file now belongs to the account
  // restoring it (often root), not to the one that owned it.
  void Arquivo(const std::filesystem::path& ARelativo, std::optional<unsigned> AModo,
               THoraGravada AModificado, const std::function<size_t(char*, size_t)>& ALer);
  void Link(const std::string& AAlvo, const std::filesystem::path& ARelativo);

  std::vector<TPastaGravada>& Pastas() { return FPastas; }

 private:
  plataforma::TPastaRestauracao FPasta;
  const TAcompanhamento& FAcompanhamento;
  TRelatorioRestauracao& FRelatorio;
  uint64_t FTotal;
  std::vector<char> FPedaco;
  std::vector<TPastaGravada> FPastas;
};

// Gives the folders below APasta their recorded modes (set-id and sticky
// bits cleared) and times, the deepest first: a folder's time changes while
// names are added to it, and one recorded read-only takes no more.
void AjustarPastas(const std::filesystem::path& APasta, std::vector<TPastaGravada> APastas);

}  // namespace velmarith
