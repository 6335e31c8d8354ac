#pragma once
// A file task's copies in its destination folder: how a finished copy takes
// its name there (only once it has been read back), where a copy that failed
// its check is kept, what a run that died left behind, and which copies
// count as the task's own for the keep count.
//
// Names: ANome is the task's name (its copies are ANome.zip, ANome_<stamp>
// and ANome_<stamp>.zip, stamp yyyymmdd_hhnnss); ADiretorio and AD end in
// the separator. Errors are ErroSistema with the path concerned; the
// cleaning routines raise nothing and leave alone what is not the task's.
// Every routine runs on the file job's thread.

#include <functional>
#include <string>

namespace velmarith {

// The hidden name a copy is built or placed under before it takes its own.
inline constexpr const char* SUFIXO_PARCIAL = ".velmarith-parcial";

// Reads a placed copy back; raises when it does not match its sources.
using TVerificar = std::function<std::string(const std::string& ACopia)>;

// The name a copy that failed verification is kept under: the suffix before
// the extension of an archive, after a folder's name.
std::string NomeReprovada(const std::string& ANome);

// Moves the copy at ACaminho aside under its failed name in ADiretorio.
void GuardarReprovada(const std::string& ACaminho, const std::string& ADiretorio,
                      const std::string& ANome);

// Moves the archive AArquivo into ADiretorio as ANome, durable and read back
// by AVerificar first; returns what AVerificar returned. On any failure no
// file of that name is made and nothing is left under the hidden name.
std::string ColocarNoDestino(const std::string& AArquivo, const std::string& ADiretorio,
                             const std::string& ANome, const TVerificar& AVerificar);

// yyyymmdd_hhnnss, digits only.
bool MarcaTempoValida(const std::string& ATexto);

// The task's archives and folders left under their hidden names by a crash.
void LimparParciais(const std::string& AD, const std::string& ANome);
void LimparPastasParciais(const std::string& AD, const std::string& ANome);

// The task's archive and the writer's temporary file left in the staging
// folder APasta by a run that died.
void LimparPreparo(const std::string& APasta, const std::string& ANome);

// The task's fixed-name archive or one of its time-stamped archives.
bool ArquivoDaTarefa(const std::string& ANomeArquivo, const std::string& ANome);
// The name of one of the task's time-stamped folder copies (ANome_<stamp>).
bool PastaDaTarefa(const std::string& ANomePasta, const std::string& ANome);

}  // namespace velmarith
