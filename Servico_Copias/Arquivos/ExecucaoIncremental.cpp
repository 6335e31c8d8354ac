/*
 * Decides whether a file task's run writes every file or only what changed against a chain index,
 * then checks the written copy and keeps that index. The constructor fills the manifest header
 * from the context and loads the index kept beside the history, or rebuilds it from the
 * destination. When MotivoCompleta gives no reason, it adopts that index as FBase and sets
 * FSelecao.Guardado, which sends an unchanged file to the earlier copy holding it. ConferirCopia
 * and ConferirPasta compare the new archive or folder with FSelecao.Manifesto. GuardarIndice runs
 * once the copy is placed and returns any failure as text.
 */
#include "Arquivos/ExecucaoIncremental.h"

#include <filesystem>
#include <set>
#include <unordered_set>

#include "Arquivos/CopiasDestino.h"
#include "Arquivos/IndiceCopia.h"
#include "Arquivos/VerificacaoPasta.h"
#include "Plataforma/Erros.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// Errors are swallowed: a path that cannot be checked counts as absent, so Utilizavel refuses the
// index instead of raising.
bool Existe(const std::string& ACaminho) {
  std::error_code erro;
  return fs::exists(ACaminho, erro);
}

}  // namespace

void ValidarTipoExecucao(const TExecucaoArquivo& AExecucao, bool AUtilizarMarcaTempo) {
  // Full runs pass whatever the stamp setting; any other kind raises when stamps are off.
  if (AExecucao.Tipo == TTipoExecucao::Completa) return;
  const std::string tipo = EscreverTipoExecucao(AExecucao.Tipo);
  if (!AUtilizarMarcaTempo)
    throw EvmErro("A execução " + tipo +
                  " precisa de cópias com marca de tempo: ative \"Utilizar marca de tempo\"");
}

TExecucaoIncremental::TExecucaoIncremental(const TExecucaoArquivo& AExecucao,
                                           TContextoExecucao AContexto,
                                           const std::function<void(const std::string&)>& AAviso)
    : FContexto(std::move(AContexto)) {
  // The header is filled before the kind is decided, so a run that falls back to full still names
  // itself as its own full.
  TManifestoCopia& m = FSelecao.Manifesto;
  m.Momento = FContexto.MarcaTempo;
  m.Tarefa = FContexto.NomeTarefa;
  m.Completa = FContexto.NomeCopia;
  // A full run reads no index: FBase stays empty and Guardado stays unset, so every file is
  // written.
  if (AExecucao.Tipo == TTipoExecucao::Completa) return;
  // Incremental compares with the chain's last copy, Diferencial with its full.
  const TIndice qual =
      AExecucao.Tipo == TTipoExecucao::Incremental ? TIndice::Ultima : TIndice::Completa;
  // The index kept beside the history; when lost, unreadable or of copies
  // no longer there, the one the destination's copies give.
  auto base = LerIndice(CaminhoIndice(FContexto.ArquivoHistorico, FContexto.Secao, qual));
  if (!base || !Utilizavel(*base)) {
    base = ReconstruirIndice(FContexto.D, FContexto.NomeTarefa, FContexto.Senha, qual,
                             FContexto.Compactar);
    // A rebuilt index is checked too; resetting it makes MotivoCompleta give the "no usable full"
    // reason.
    if (base && !Utilizavel(*base)) base.reset();
  }
  const std::string motivo = MotivoCompleta(AExecucao, base ? &*base : nullptr);
  if (!motivo.empty()) {
    if (AAviso)
      AAviso("Execução completa em lugar de " + std::string(EscreverTipoExecucao(AExecucao.Tipo)) +
             ": " + motivo);
    return;
  }
  // FAnteriores points into FBase.Itens, so FBase must not change afterwards; copying the object
  // is deleted for this reason.
  FBase = std::move(*base);
  m.Tipo = AExecucao.Tipo;
  m.Completa = FBase.Completa;
  m.Anterior = NomeCopiaManifesto(FBase, FContexto.Compactar);
  // Only files are looked up; directories and links are written on every run.
  for (const auto& item : FBase.Itens)
    if (item.Tipo == 'f') FAnteriores.emplace(item.Caminho, &item);
  // Empty means write the file anew (new or changed); otherwise it returns the copy the index says
  // holds it, which may be older than the base copy itself.
  FSelecao.Guardado = [this](const TItemManifesto& AItem) -> std::string {
    auto it = FAnteriores.find(AItem.Caminho);
    if (it == FAnteriores.end() || ItemMudou(*it->second, AItem)) return {};
    return it->second->Copia;
  };
}

// An index serves when it is this task's and every copy it names (its full
// among them) is still in the destination.
bool TExecucaoIncremental::Utilizavel(const TManifestoCopia& AIndice) const {
  if (AIndice.Tarefa != FContexto.NomeTarefa) return false;
  // The set removes duplicates: the full, the copy the index describes, and each copy its items
  // name.
  std::set<std::string> copias{AIndice.Completa, NomeCopiaManifesto(AIndice, FContexto.Compactar)};
  for (const auto& item : AIndice.Itens) copias.insert(item.Copia);
  for (const auto& c : copias)
    if (c == COPIA_PROPRIA || !Existe(FContexto.D + c)) return false;
  return true;
}

// The runs of the chain so far, its full included: the task's archives in
// the destination (or its folder copies) from the full on (stamps sort as
// names do).
int TExecucaoIncremental::ExecucoesDaCadeia(const std::string& ACompleta) const {
  int n = 0;
  std::error_code erro;
  // A listing error ends the count with what was read so far.
  for (fs::directory_iterator it(FContexto.D, erro), fim; !erro && it != fim; it.increment(erro)) {
    const std::string nome = it->path().filename().string();
    // The task's unstamped "NOME.zip" is not part of any chain.
    const bool daTarefa = FContexto.Compactar ? nome != FContexto.NomeTarefa + ".zip" &&
                                                    ArquivoDaTarefa(nome, FContexto.NomeTarefa)
                                              : PastaDaTarefa(nome, FContexto.NomeTarefa);
    // Names compare as text, so the full and every later stamp count: a full plus two runs gives
    // 3.
    if (daTarefa && nome >= ACompleta) ++n;
  }
  return n;
}

// Why this run must be full; empty when it may be Incremental or
// Diferencial against ABase.
std::string TExecucaoIncremental::MotivoCompleta(const TExecucaoArquivo& AExecucao,
                                                 const TManifestoCopia* ABase) const {
  if (!ABase) return "nenhuma cópia completa utilizável da tarefa no destino";
  // With CompletaACada 3, a full plus two runs already give 3, so this run is full.
  if (AExecucao.CompletaACada > 0 && ExecucoesDaCadeia(ABase->Completa) >= AExecucao.CompletaACada)
    return "uma completa a cada " + std::to_string(AExecucao.CompletaACada) + " execuções";
  // One full on each of the chosen days: a later run of that day builds on it.
  const std::string hoje = FContexto.MarcaTempo.substr(0, 8);
  const size_t n = FContexto.NomeTarefa.size() + 1;  // NOME_yyyymmdd_hhnnss[.zip]
  // A name too short gives "", which never equals today, so a chosen day then forces a full.
  const std::string diaCompleta =
      ABase->Completa.size() >= n + 8 ? ABase->Completa.substr(n, 8) : "";
  // A day outside 0..6 skips the rule.
  const int dia = FContexto.Agora.DiaSemana;
  if (dia >= 0 && dia < 7 && AExecucao.CompletaDias[dia] && diaCompleta != hoje)
    return "dia de cópia completa";
  return {};
}

void TExecucaoIncremental::ConferirCopia(const std::string& AArquivoZip) const {
  const auto lido = LerManifestoArquivo(AArquivoZip, FContexto.Senha);
  // Comparing the written text catches a difference in any field.
  if (!lido || EscreverManifesto(*lido) != EscreverManifesto(FSelecao.Manifesto))
    throw EvmErro("O manifesto lido de " + AArquivoZip + " não é o que foi gravado");
  const TLeitorZip leitor(AArquivoZip, FContexto.Senha.Senha);
  std::unordered_set<std::string> entradas;
  for (const auto& e : leitor.Entradas()) entradas.insert(e.Nome);
  for (const auto& item : lido->Itens) {
    // Items held by earlier copies are not in this archive.
    if (item.Copia != COPIA_PROPRIA) continue;
    // The writer stores directory entries with a trailing "/".
    const std::string nome = item.Caminho + (item.Tipo == 'd' ? "/" : "");
    if (!entradas.contains(nome))
      throw EvmErro("A cópia " + AArquivoZip + " não contém " + nome +
                    ", que o seu manifesto diz conter");
  }
}

void TExecucaoIncremental::ConferirPasta(const std::string& APasta, bool AConteudo,
                                         const TRegistroCopia& ARegistro, bool ASoManifesto) const {
  const auto lido = LerManifestoCopia(APasta, false, FContexto.Senha);
  if (!lido || EscreverManifesto(*lido) != EscreverManifesto(FSelecao.Manifesto))
    throw EvmErro("O manifesto lido de " + APasta + " não é o que foi gravado");
  if (ASoManifesto) return;
  // Only what this copy holds: the other items are in the copies named.
  std::vector<TItemManifesto> proprios;
  for (const auto& item : lido->Itens)
    if (item.Copia == COPIA_PROPRIA) proprios.push_back(item);
  VerificarItensPasta(proprios, APasta.ends_with('/') ? APasta : APasta + "/", AConteudo,
                      ARegistro);
}

std::string TExecucaoIncremental::GuardarIndice(const std::string& ANomeCopia) const {
  // A chain is made of time-stamped copies only.
  if (!FContexto.UtilizarMarcaTempo) return {};
  try {
    const auto& c = FContexto;
    GravarIndice(CaminhoIndice(c.ArquivoHistorico, c.Secao, TIndice::Ultima), FSelecao.Manifesto,
                 ANomeCopia);
    // A full run also becomes the index for later Diferencial runs.
    if (Tipo() == TTipoExecucao::Completa)
      GravarIndice(CaminhoIndice(c.ArquivoHistorico, c.Secao, TIndice::Completa),
                   FSelecao.Manifesto, ANomeCopia);
    return {};
  } catch (const std::exception& e) {
    return std::string("Índice da cadeia de cópias não gravado: ") + e.what() +
           "; a próxima execução o refaz a partir das cópias do destino";
  }
}

}  // namespace velmarith
