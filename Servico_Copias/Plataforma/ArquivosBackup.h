#pragma once
// Platform layer: placing a finished backup in its destination so that a
// reader never sees it half written.

#include <string>

namespace velmarith::plataforma {

// Copies the file AOrigem to the new file ADestino and forces it to disk
// before returning. Raises EOSError when refused, including when ADestino
// exists; a partly written ADestino is removed.
void CopiarArquivoDuravel(const std::string& AOrigem, const std::string& ADestino);

// Renames AOrigem to ADestino in one step, never replacing: when ADestino
// exists, raises EInOutError "The specified file already exists". The
// folder's entry is forced to disk.
void RenomearSemSubstituir(const std::string& AOrigem, const std::string& ADestino);

// Renames AOrigem to ADestino in one step, replacing ADestino: a reader sees
// the old file or the new one, never neither. The folder's entry is forced
// to disk.
void RenomearSubstituindo(const std::string& AOrigem, const std::string& ADestino);

// Lowers the calling thread's scheduling priority by one step.
void ReduzirPrioridadeThread();

}  // namespace velmarith::plataforma
