#pragma once
// Platform layer: placing a finished backup in its destination so that a
// reader never sees it half written.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "Plataforma/ArquivoLeitura.h"

namespace velmarith::plataforma {

// Copies the file AOrigem to the new file ADestino and forces it to disk
// before returning. The copy is readable by this user alone (mode 0600).
// Raises EOSError when refused, including when ADestino exists; a partly
// written ADestino is removed.
void CopiarArquivoDuravel(const std::string& AOrigem, const std::string& ADestino);

// Copies the bytes of the file AOrigem into ADestino, created or emptied
// (mode 0600 when created). Raises EOSError with the system's own reason and
// the path it concerns ("No space left on device: <ADestino>").
void CopiarConteudo(const std::string& AOrigem, const std::string& ADestino);

// Copies the file AOrigem into ADestino from one open descriptor, and gives
// the copy the modification time and permission bits of the version read
// (set-user-id and set-group-id dropped). With ANova, ADestino is created and
// must not exist (not even as a link): the result is then Existente and
// nothing is written when it does; else it is created or emptied. A file
// created is readable by this user alone (mode 0600) until it is whole.
// AEstado gets the file as it was before the reading. Inteira when it was
// the same after it (nothing wrote to it in between); Alterada when the copy
// may hold a mix of versions. A file this call created (ANova) and that is
// not whole (Alterada, or a failure) is removed before it returns: under
// its final name only a whole copy stays. ABloco, when given, sees every
// block of the bytes copied, in order (they then pass through this
// process's memory; without it the kernel copies them). The writing of a
// large copy to disk is started before returning, not waited for. Raises
// EOSError naming the path that was refused (a full disk names ADestino).
// Several threads may copy at once.
using TBlocoCopiado = std::function<void(const char* ADados, size_t ATamanho)>;
enum class TCopiaConferida { Inteira, Alterada, Existente };
TCopiaConferida CopiarConteudoConferido(const std::string& AOrigem, const std::string& ADestino,
                                        TEstadoArquivo& AEstado, const TBlocoCopiado& ABloco = {},
                                        bool ANova = false);

// Renames AOrigem to ADestino in one step, never replacing: when ADestino
// exists, raises EInOutError "The specified file already exists". The
// folder's entry is forced to disk.
void RenomearSemSubstituir(const std::string& AOrigem, const std::string& ADestino);

// Renames AOrigem to ADestino in one step, replacing ADestino: a reader sees
// the old file or the new one, never neither. The folder's entry is forced
// to disk.
void RenomearSubstituindo(const std::string& AOrigem, const std::string& ADestino);

// The modification time of the link ACaminho itself (not of its target);
// 0 when it cannot be read.
time_t ModificacaoLink(const std::string& ACaminho);

// Creates or empties ACaminho for writing, readable by this user alone (mode
// 0600 when created) and never through a link left in its place; buffered
// by the C library. nullptr, with errno set, when refused. The caller
// closes it with fclose.
std::FILE* AbrirGravacaoPrivada(const std::string& ACaminho);

// The size of the open file AArquivo; raises EOSError when refused.
int64_t TamanhoAberto(std::FILE* AArquivo);

// Lowers the calling thread's scheduling priority by one step.
void ReduzirPrioridadeThread();

}  // namespace velmarith::plataforma
