#pragma once
// Platform layer: the file-system services the logic needs beyond
// std::filesystem. One implementation per platform (Posix/).

#include <functional>
#include <string>
#include <string_view>

namespace velmarith::plataforma {

// Directory of the running executable, ending with "/".
std::string DiretorioExecutavel();

// $TMPDIR, else /tmp, ending with "/".
std::string DiretorioTemporario();

// Whole file as bytes. Returns false when the file does not exist; raises
// EOSError for any other failure.
bool LerArquivo(const std::string& ACaminho, std::string& ABytes);

// Hands the file to ABloco in consecutive blocks of up to ATamanhoBloco
// bytes: a large file is scanned without being held whole. Returns false
// when the file does not exist; raises EOSError for any other failure.
bool LerArquivoEmBlocos(const std::string& ACaminho, size_t ATamanhoBloco,
                        const std::function<void(std::string_view)>& ABloco);

// Mode of a new file of ours (INI files, the history): 0660 in a folder its
// group shares (set-gid and group-writable, as the package makes its data
// folder, so a new file takes that group), else 0600. Never wider, whatever
// the umask: the task store holds passwords.
unsigned ModoArquivoNovo(const std::string& APasta);

// Appends ABytes at the end of the file in one write and flushes it; the
// file is created (ModoArquivoNovo) when missing. When the file does not end
// with a line break, CR LF goes first, so a line cut by a crash stays a line
// of its own. A failed write is cut back to the old end. Raises EOSError.
void AcrescentarArquivo(const std::string& ACaminho, const std::string& ABytes);

// Replaces the file with ABytes atomically: a temporary file in the same
// folder, flushed, renamed over the old one, the folder flushed. The write
// respects the file it replaces: a file this process may not write is
// refused (EOSError EACCES), though the folder would allow the rename; the
// new file keeps the old one's mode, owner and group (a file whose owner a
// new file cannot keep, another user's file this user may write, is
// rewritten in place instead), a file made anew gets ModoArquivoNovo; a
// symbolic link is followed to its target, which is replaced, and the link
// stays. Raises EOSError when refused.
void GravarArquivoAtomico(const std::string& ACaminho, const std::string& ABytes);
// The same, the new bytes handed over in blocks: AGerar calls its argument
// for each block, so a large file is never held whole (it may read the file
// being replaced meanwhile). When AGerar returns false the file stays as it
// was. Returns what AGerar returned.
using TEscritaBlocos = std::function<void(std::string_view)>;
bool GravarArquivoAtomicoEmBlocos(const std::string& ACaminho,
                                  const std::function<bool(const TEscritaBlocos&)>& AGerar);

// Replaces ANome in the folder APasta with ABytes, for a folder others may
// own (the metrics folder): a temporary file made there (O_EXCL, O_NOFOLLOW),
// mode AModo, flushed and renamed over ANome. Whatever bears that name (a
// link too) is replaced, never followed or opened. A folder where accounts
// other than this one and root may place names is refused with EvmErro
// naming it: writable by everyone without the sticky bit, or writable by its
// group or everyone while another account owns it. Raises EOSError when a
// call is refused.
void GravarArquivoEmPasta(const std::string& APasta, const std::string& ANome,
                          const std::string& ABytes, unsigned AModo);

// The file that a write to ACaminho lands on: symbolic links followed to
// their final target (which need not exist yet).
std::string DestinoFinal(const std::string& ACaminho);

// Removes the temporary files of GravarArquivoAtomico that a writer killed
// before its rename left beside ACaminho (".NAME.XXXXXX"). Only while the
// folder's TBloqueioArquivo is held: no live writer has one then.
void RemoverTemporariosAbandonados(const std::string& ACaminho);

// Exclusive advisory lock (flock) held for the object's life on the folder
// that holds ACaminho (after links: DestinoFinal), serialising writers of the files of that folder
// across threads and processes. No lock file is left behind.
class TBloqueioArquivo {
 public:
  // ASemEspera: when another holder has the lock, raise EOSError (EWOULDBLOCK)
  // at once instead of waiting.
  explicit TBloqueioArquivo(const std::string& ACaminho, bool ASemEspera = false);
  ~TBloqueioArquivo();
  TBloqueioArquivo(const TBloqueioArquivo&) = delete;
  TBloqueioArquivo& operator=(const TBloqueioArquivo&) = delete;

 private:
  int FDescritor = -1;
};

// True when the file exists and accounts other than its owner may read it
// (its group or everyone).
bool LegivelPorOutros(const std::string& ACaminho);

// Whether this process may write the file: it exists and is writable, or it
// does not exist and its folder lets it be created.
bool PodeGravar(const std::string& ACaminho);

// Creates an empty file that only its owner may read and write (0600), so
// that a secret written to it later is never readable by others; nothing when
// the file exists.
void CriarArquivoPrivado(const std::string& ACaminho);

// Creates ARelativo below ABase (which must exist), one folder at a time, each
// with mode 0700, and checks that every one of them is a real folder (no
// link) owned by this process's user: a folder under a shared temporary
// directory that someone else made or replaced cannot be used. Raises
// EvmErro naming the folder otherwise. Returns the full path, ending in "/".
std::string GarantirPastaPrivada(const std::string& ABase, const std::string& ARelativo);

// Creates ACaminho and its missing parents, each new one with mode 0700 from
// the start (existing ones are left as they are). Returns 0, or the errno of
// the level that could not be made (ENOTDIR when a file holds a name).
int CriarPastasPrivadas(const std::string& ACaminho);

// The folder ANome directly in ABase, for this process's user alone: made
// with mode 0700 when missing, closed to 0700 when it is ours. A name taken
// by anything else (a file, a link, a folder of another user, or one that
// others may write to) is never used: a fresh private folder beside it
// (ANome + ".XXXXXX") is made instead and AAlternativa is set; the caller
// removes that one when done. Returns the path, ending in "/".
std::string PastaPrivada(const std::string& ABase, const std::string& ANome, bool& AAlternativa);

}  // namespace velmarith::plataforma
