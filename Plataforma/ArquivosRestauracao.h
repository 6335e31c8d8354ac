#pragma once
// Platform layer of restores: a folder being filled in which every name is
// reached without following a link, files written as new (never through a
// link and never over an existing file), links, a private scratch folder,
// and renames that never replace.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "Plataforma/ArquivoLeitura.h"

namespace velmarith::plataforma {

// A folder being filled, held open for the object's life. Every relative
// name ("a/b/c", parts already checked: no "..", not absolute) is resolved
// beneath it one part at a time without following any link (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS; where the kernel lacks it, openat
// with O_NOFOLLOW at every level), so nothing is ever created through a link
// that an earlier entry made. A part that is a link raises EOSError (ELOOP),
// one that is a file EOSError (ENOTDIR). One thread at a time.
class TPastaRestauracao {
 public:
  // Raises EOSError when ACaminho is not a folder or is a link.
  explicit TPastaRestauracao(const std::string& ACaminho);
  ~TPastaRestauracao();
  TPastaRestauracao(const TPastaRestauracao&) = delete;
  TPastaRestauracao& operator=(const TPastaRestauracao&) = delete;

  // Makes the folder ARelativo and its missing parents (mode 0777 less the
  // umask); an existing folder is kept.
  void CriarPasta(const std::string& ARelativo);
  // A new symbolic link ARelativo pointing at AAlvo; missing parents made.
  void CriarLink(const std::string& AAlvo, const std::string& ARelativo);
  // Gives the existing folder ARelativo ("" for this folder itself) the
  // permission bits AModo exactly (not through the umask) and the
  // modification time AModificado (and ANanos nanoseconds past it). Done
  // once its contents are in place: adding to a folder changes its time,
  // and a read-only folder takes no more names.
  void AjustarPasta(const std::string& ARelativo, unsigned AModo, std::time_t AModificado,
                    long ANanos = 0);
  // Sets only the folder's modification time.
  void AjustarHoraPasta(const std::string& ARelativo, std::time_t AModificado, long ANanos = 0);

 private:
  friend class TArquivoNovo;
  // The descriptor of ARelativo's parent folder (made when missing; the
  // caller closes it) and, in ANome, its last part.
  int AbrirPai(const std::string& ARelativo, std::string& ANome);
  int FDescritor;
};

// A new file being written, readable and writable by this user alone until
// it is closed. The destructor of a file not closed removes it.
class TArquivoNovo {
 public:
  // ARelativo below APasta, its missing parents made. Raises EOSError when
  // the file exists or a parent is a link or a file.
  TArquivoNovo(TPastaRestauracao& APasta, const std::string& ARelativo);
  ~TArquivoNovo();
  TArquivoNovo(const TArquivoNovo&) = delete;
  TArquivoNovo& operator=(const TArquivoNovo&) = delete;

  void Escrever(const char* ADados, size_t ATamanho);
  // Gives the file the modification time AModificado (when there is one,
  // ANanos nanoseconds past it) and the permission bits AModo exactly, not
  // through the umask, so a file of mode 000 is written first and closed to
  // everyone after.
  void Fechar(std::optional<std::time_t> AModificado, unsigned AModo, long ANanos = 0);

 private:
  void Remover();
  std::string FNome;
  int FPai;
  int FDescritor;
};

// A new folder, mode 0700, named APrefixo followed by random characters, in
// APai. Returns its path.
std::string CriarPastaUnica(const std::string& APai, const std::string& APrefixo);

// Renames in one step; raises EOSError (EEXIST) when ADestino exists, even
// an empty folder.
void RenomearSemSubstituirPasta(const std::string& AOrigem, const std::string& ADestino);

// Moves everything in the folder AOrigem into the folder ADestino: a folder
// on both sides is merged, anything else of the same name in ADestino is
// replaced (a folder with its contents). Below the two folders every level
// is opened without following links, so a link put in place of a folder of
// ADestino, even while the move runs, is replaced or refused, never
// entered. Raises EOSError; what was moved stays moved.
void MoverConteudo(const std::string& AOrigem, const std::string& ADestino);

// Mode bits of a file (permissions only).
unsigned ModoArquivo(const std::string& ACaminho);

}  // namespace velmarith::plataforma
