#pragma once
// The off-site step of a backup: once the copy is placed and recorded in
// the local destination, it is uploaded to the task's remote destination and
// the task's older remote copies are pruned to the same keep count.

#include <functional>
#include <string>

#include "Remoto/ClienteRemoto.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith {

// Which remote names are copies of this task (the same names the local
// rotation counts as the task's own).
using TCopiaDaTarefa = std::function<bool(const std::string& ANome)>;

// Uploads AArquivo under its own file name, then deletes the task's copies
// beyond AManter (0 or less: none), the new one never among them, and the
// task's leftovers of uploads cut short (hidden files; S3's unfinished
// multipart uploads). Returns where the copy lies.
// A failure of the upload or of the pruning raises the error; nothing is
// pruned when the upload failed.
std::string EnviarCopiaExterna(const TDestinoRemoto& ADestino, const std::string& AArquivo,
                               int AManter, const TCopiaDaTarefa& ACopiaDaTarefa,
                               const TOpcoesEnvio& AOpcoes = {});

// Prunes with an already connected client (the step above, apart).
void RodarCopiasRemotas(TClienteRemoto& ACliente, const std::string& ANovo, int AManter,
                        const TCopiaDaTarefa& ACopiaDaTarefa);

// The message of a failed upload, as the task's failure reports it.
std::string MensagemFalhaRemota(const std::string& AErro);

}  // namespace velmarith
