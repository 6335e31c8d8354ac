/*
 * Restores a file backup into a hidden scratch folder, then puts it in place. RestaurarPasta
 * checks the request, builds a chain plan when the source has one, and otherwise fills the folder
 * with ExtrairZip for an archive or CopiarPastaCopia for a folder copy. Both fillers write through
 * a TEnchimento given the total byte count, hold links back until every file and folder is
 * written, and return the folders they recorded so AjustarPastas can apply their modes and times.
 * Any exception while filling removes the scratch folder. Otherwise the scratch folder is renamed
 * to the target, or its contents are moved into an existing target.
 */
#include "Restauracao/RestauracaoPasta.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "Plataforma/ArquivosRestauracao.h"
#include "Plataforma/Erros.h"
#include "Restauracao/CadeiaRestauracao.h"
#include "Restauracao/EnchimentoPasta.h"
#include "Zip/DerivacaoAesAntecipada.h"
#include "Zip/LeitorZip.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// An unreadable time gives 0 instead of throwing; the file_clock value is converted through to_sys
// so the result is a wall-clock time_t.
std::time_t Modificado(const fs::path& ACaminho) {
  std::error_code erro;
  auto quando = fs::last_write_time(ACaminho, erro);
  if (erro) return 0;
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(quando));
}

std::vector<TPastaGravada> ExtrairZip(const TPedidoRestauracaoPasta& APedido,
                                      const fs::path& APasta,
                                      const TAcompanhamento& AAcompanhamento,
                                      TRelatorioRestauracao& ARelatorio) {
  TLeitorZip zip(APedido.Origem, APedido.SenhaZip);
  TDerivacaoAesAntecipada antecipada(zip, APedido.SenhaZip);  // keys on every core
  // The total counts every non-directory entry, links included, and is the figure TEnchimento
  // reports progress against.
  uint64_t total = 0;
  for (const auto& e : zip.Entradas())
    if (!e.Diretorio()) total += e.Tamanho;
  TEnchimento enchimento(APasta, AAcompanhamento, ARelatorio, total);
  std::vector<std::pair<std::string, fs::path>> links;
  for (const auto& e : zip.Entradas()) {
    const fs::path relativo = CaminhoSeguro(e.Nome);
    // Only the permission and special bits are kept, e.g. 0100644 & 07777 = 0644; a recorded 0
    // means no mode, so the default applies.
    const std::optional<unsigned> modo =
        e.Modo != 0 ? std::optional<unsigned>(e.Modo & 07777) : std::nullopt;
    if (e.Diretorio()) {
      enchimento.Pasta(relativo, modo, {e.Modificado, 0});
      continue;
    }
    // Called before Abrir for every file and link entry, never for directories.
    antecipada.Aguardar(e);
    auto leitura = zip.Abrir(e);
    auto ler = [&](char* ABuffer, size_t ATamanho) { return leitura.Ler(ABuffer, ATamanho); };
    // A link's target is its entry's content, read whole in 4 KiB pieces and queued instead of
    // being made now.
    if (e.Link()) {
      std::string destinoLink;
      char parte[4096];
      while (size_t lidos = leitura.Ler(parte, sizeof parte)) destinoLink.append(parte, lidos);
      links.emplace_back(destinoLink, relativo);
      continue;
    }
    enchimento.Arquivo(relativo, modo, {e.Modificado, 0}, ler);
  }
  // Links go in only after all files and folders, so no earlier entry is ever written through one.
  for (const auto& [destinoLink, relativo] : links) enchimento.Link(destinoLink, relativo);
  return std::move(enchimento.Pastas());
}

std::vector<TPastaGravada> CopiarPastaCopia(const TPedidoRestauracaoPasta& APedido,
                                            const fs::path& APasta,
                                            const TAcompanhamento& AAcompanhamento,
                                            TRelatorioRestauracao& ARelatorio) {
  const fs::path origem = APedido.Origem;
  uint64_t total = 0;
  // directory_entry::is_regular_file follows links, so the is_symlink test is what keeps a link to
  // a file out of the total.
  for (const auto& e : fs::recursive_directory_iterator(origem))
    if (e.is_regular_file() && !e.is_symlink()) total += e.file_size();
  TEnchimento enchimento(APasta, AAcompanhamento, ARelatorio, total);
  std::vector<std::pair<std::string, fs::path>> links;
  for (const auto& e : fs::recursive_directory_iterator(origem)) {
    const fs::path relativo = e.path().lexically_relative(origem);
    // symlink_status does not follow links, so a link to a folder is queued as a link rather than
    // copied into.
    const auto estado = e.symlink_status();
    if (fs::is_symlink(estado)) {
      links.emplace_back(fs::read_symlink(e.path()).string(), relativo);
    } else if (fs::is_directory(estado)) {
      enchimento.Pasta(relativo, plataforma::ModoArquivo(e.path().string()),
                       {Modificado(e.path()), 0});
    } else if (fs::is_regular_file(estado)) {
      // Opened once per file and closed when this branch ends, after TEnchimento has read it.
      plataforma::TArquivoLeitura leitura(e.path().string());
      enchimento.Arquivo(
          relativo, plataforma::ModoArquivo(e.path().string()), {Modificado(e.path()), 0},
          [&](char* ABuffer, size_t ATamanho) { return leitura.Ler(ABuffer, ATamanho); });
    }
  }
  for (const auto& [destinoLink, relativo] : links) enchimento.Link(destinoLink, relativo);
  return std::move(enchimento.Pastas());
}

}  // namespace

TRelatorioRestauracao RestaurarPasta(const TPedidoRestauracaoPasta& APedido,
                                     const TAcompanhamento& AAcompanhamento) {
  const auto inicio = std::chrono::steady_clock::now();
  if (APedido.Destino.empty()) throw EvmErro("Informe a pasta de destino");
  std::error_code erro;
  // A trailing separator leaves an empty filename: "/a/b/" gives filename "" and pastaDestino
  // "/a/b".
  const fs::path destino = fs::absolute(APedido.Destino).lexically_normal();
  const fs::path pastaDestino = destino.filename().empty() ? destino.parent_path() : destino;
  // Errors are ignored here: a missing source is neither a directory nor a regular file and is
  // refused just below.
  const bool copia = fs::is_directory(APedido.Origem, erro);
  if (!copia && !fs::is_regular_file(APedido.Origem, erro))
    throw EvmErro("A cópia " + APedido.Origem + " não existe");
  // symlink_status makes a link standing at the target count as existing without following it.
  const bool existe = fs::exists(fs::symlink_status(pastaDestino, erro));
  if (existe && !APedido.SubstituirExistente)
    throw EDestinoExistente("A pasta " + pastaDestino.string() +
                            " já existe: restaurar sobre ela precisa de confirmação");
  if (existe && !fs::is_directory(pastaDestino, erro))
    throw EvmErro(pastaDestino.string() + " não é uma pasta");
  // A copy with a manifest is a point in time: every copy and entry it
  // needs is found before anything is written.
  std::optional<TPlanoCadeia> plano = TPlanoCadeia::Montar(APedido.Origem, APedido.SenhaZip);

  fs::path pai = pastaDestino.parent_path();
  fs::create_directories(pai);
  // An existing target gets its scratch folder inside itself; a new one gets
  // ".<name>.restaurando-..." in the same parent, so the final rename stays within one folder.
  const fs::path rascunho =
      existe ? plataforma::CriarPastaUnica(pastaDestino.string(), ".restaurando-")
             : plataforma::CriarPastaUnica(
                   pai.string(), "." + pastaDestino.filename().string() + ".restaurando-");
  TRelatorioRestauracao relatorio;
  relatorio.Destino = pastaDestino.string();
  std::vector<TPastaGravada> pastas;
  try {
    // A chain plan takes precedence; without one, a directory source is copied and anything else
    // is read as a ZIP.
    pastas = plano   ? plano->Preencher(rascunho, AAcompanhamento, relatorio)
             : copia ? CopiarPastaCopia(APedido, rascunho, AAcompanhamento, relatorio)
                     : ExtrairZip(APedido, rascunho, AAcompanhamento, relatorio);
    // A new folder gets its folders' modes and times before it takes its
    // name; an existing one once its contents are moved in.
    if (!existe) AjustarPastas(rascunho, pastas);
  } catch (...) {
    // The scratch folder is removed before the original exception continues upward.
    fs::remove_all(rascunho, erro);
    throw;
  }
  try {
    if (existe) {
      plataforma::MoverConteudo(rascunho.string(), pastaDestino.string());
      // fs::remove deletes only an empty folder; if anything is left in it, it throws and is
      // handled below.
      fs::remove(rascunho);
      AjustarPastas(pastaDestino, pastas);
    } else {
      plataforma::RenomearSemSubstituirPasta(rascunho.string(), pastaDestino.string());
    }
  } catch (const std::exception& e) {
    // For an existing target the message says it was left partly restored, since part of the
    // contents may already have been moved.
    fs::remove_all(rascunho, erro);
    throw EvmErro(
        std::string(e.what()) +
        (existe ? ". A pasta " + pastaDestino.string() + " ficou restaurada em parte" : ""));
  }
  // The time runs from entry, so it includes validation and plan building.
  relatorio.Segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  return relatorio;
}

}  // namespace velmarith
