#pragma once
// The file backup job: pre-backup events, copy or pack, pruning, an event in
// the system log, post-backup events last in every case.

#include <string>

#include "CriptografiaZip.h"
#include "DataHora.h"

namespace velmarith {

// The clock gives the time stamp and the start and end texts. A backup made
// is also recorded in the history (AArquivoHistorico, by default history.ini
// beside the executable) under AIdentificador, so the manager shows file
// tasks' backups as it shows database ones.
bool ExecutarBackupArquivos(const std::string& AIdentificador, const std::string& ANomeTarefa,
                            const std::string& AOrigens, const std::string& ADestino,
                            bool ACompactar, const TSenhaZip& ASenha, int AManterNumeroCopias,
                            const std::string& AEventosPreBackup,
                            const std::string& AEventosPosBackup, bool AUtilizarMarcaTempo,
                            const TRelogio& ARelogio = TRelogioSistema::Instancia(),
                            const std::string& AArquivoHistorico = {});

// Prunes the time-stamped copies of ANome directly in ADiretorio (archives
// when ACompactado, else folders) down to the AManter newest; 0 or less
// prunes nothing. AProtegido, the copy just made, is never deleted and counts
// among those kept.
void DeleteOldCopies(const std::string& ADiretorio, const std::string& ANome, int AManter,
                     bool ACompactado, const std::string& AProtegido = {});

}  // namespace velmarith
