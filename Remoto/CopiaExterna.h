#pragma once
// The off-site step of a backup: once the copy is placed and recorded in
// the local destination, it is uploaded to the task's remote destination and
// the task's older remote copies are pruned by the same rule as the local
// ones (keep count or retention by age).

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Comum/RetencaoCopias.h"
#include "Remoto/ClienteRemoto.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith {

// Which remote names are copies of this task (the same names the local
// rotation counts as the task's own).
using TCopiaDaTarefa = std::function<bool(const std::string& ANome)>;

// A file task's local copies as its pruning read them (before deleting),
// with what each needs; none for a database task, whose copies need nothing.
// A remote copy of a file task whose local twin is not among them needs what
// is not known: while the rule keeps it, so do the older remote copies it may
// need (see TPontoRestauracao::Incerto).
using TCopiasLocais = std::optional<std::vector<TPontoRestauracao>>;

// How the remote copies are pruned: the task's rule and, for a file task,
// its local copies. An int alone is the keep count, as it always was.
struct TPodaRemota {
  TRegraRetencao Regra;
  TCopiasLocais Locais;
  TPodaRemota(int AManter = 0) : Regra(AManter) {}  // NOLINT: the keep count alone
  TPodaRemota(TRegraRetencao ARegra, TCopiasLocais ALocais = std::nullopt)  // NOLINT
      : Regra(ARegra), Locais(std::move(ALocais)) {}
};

// Uploads AArquivo under its own file name, then deletes the task's copies
// that APoda's rule does not keep (nothing when it prunes nothing), the new one
// never among them and a copy a kept one needs never either, and the task's
// leftovers of uploads cut short (hidden files; S3's unfinished multipart
// uploads). The keep count takes a copy without a time stamp first;
// retention by age leaves it alone. Returns where the copy lies.
// A failure of the upload or of the pruning raises the error; nothing is
// pruned when the upload failed.
std::string EnviarCopiaExterna(const TDestinoRemoto& ADestino, const std::string& AArquivo,
                               const TPodaRemota& APoda, const TCopiaDaTarefa& ACopiaDaTarefa,
                               const TOpcoesEnvio& AOpcoes = {});

// Prunes with an already connected client (the step above, apart).
void RodarCopiasRemotas(TClienteRemoto& ACliente, const std::string& ANovo,
                        const TPodaRemota& APoda, const TCopiaDaTarefa& ACopiaDaTarefa);

// The message of a failed upload, as the task's failure reports it.
std::string MensagemFalhaRemota(const std::string& AErro);

}  // namespace velmarith
