/*
 * Keeps the index of a task's copies. CaminhoIndice places it in an indices folder beside the
 * history file. GravarIndice stores a manifest there in gzip form, after giving every own-copy
 * item the copy's name, and LerIndice reads it back, whether plain or gzipped. When the index
 * cannot be used, ReconstruirIndice lists the task's copies in the destination, reads the manifest
 * each one carries through LerManifestoCopia, and takes the newest that names itself. The readers
 * turn failures into an empty optional; GravarIndice raises.
 */
#include "Arquivos/IndiceCopia.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Arquivos/CopiasDestino.h"
#include "Comum/IniFile.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"
#include "Zip/LeitorZip.h"
#include "Zip/TextoCompactado.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

// A manifest larger than this is no manifest of ours (a million items).
constexpr uint64_t TAMANHO_MAXIMO_MANIFESTO = 512ull << 20;

// Only items still carrying the own-copy marker are renamed; items that already name an earlier
// copy keep that name.
void NomearCopia(TManifestoCopia& AManifesto, const std::string& ANomeCopia) {
  for (auto& item : AManifesto.Itens)
    if (item.Copia == COPIA_PROPRIA) item.Copia = ANomeCopia;
}

// The task's time-stamped archives (or folder copies) in AD, newest first.
std::vector<std::string> CopiasDaTarefa(const std::string& AD, const std::string& ANome,
                                        bool ACompactado) {
  std::vector<std::string> nomes;
  std::error_code erro;
  for (fs::directory_iterator it(AD, erro), fim; !erro && it != fim; it.increment(erro)) {
    const std::string n = it->path().filename().string();
    // An archive is a name ArquivoDaTarefa accepts other than the task's plain .zip; a folder copy
    // must be a real directory, not a link. An error from is_directory also ends the listing,
    // which then returns the names found so far.
    if (ACompactado ? n != ANome + ".zip" && ArquivoDaTarefa(n, ANome)
                    : PastaDaTarefa(n, ANome) && it->is_directory(erro) && !it->is_symlink(erro))
      nomes.push_back(n);
  }
  // Reverse iterators give descending name order, so ReconstruirIndice tries the greatest name
  // first.
  std::sort(nomes.rbegin(), nomes.rend());
  return nomes;
}

}  // namespace

std::string CaminhoIndice(const std::string& AArquivoHistorico, const std::string& ASecao,
                          TIndice AIndice) {
  const std::string historico =
      AArquivoHistorico.empty() ? CaminhoArquivoConfiguracao(ARQUIVO_HISTORICO) : AArquivoHistorico;
  // Example: history /srv/x/history.ini, section T1 and TIndice::Ultima give
  // /srv/x/indices/T1.ultima.
  const fs::path pasta = fs::path(historico).parent_path() / "indices";
  return (pasta / (ASecao + (AIndice == TIndice::Ultima ? ".ultima" : ".completa"))).string();
}

std::optional<TManifestoCopia> LerIndice(const std::string& ACaminho) {
  try {
    std::string texto;
    if (!plataforma::LerArquivo(ACaminho, texto)) return std::nullopt;
    if (!EhGzip(texto)) return LerManifesto(texto);
    // Decompression is capped at TAMANHO_MAXIMO_MANIFESTO; no result gives none.
    const auto descompactado = DescompactarGzip(texto, TAMANHO_MAXIMO_MANIFESTO);
    if (!descompactado) return std::nullopt;
    return LerManifesto(*descompactado);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void GravarIndice(const std::string& ACaminho, TManifestoCopia AManifesto,
                  const std::string& ANomeCopia) {
  // AManifesto is taken by value, so naming the copy here leaves the caller's manifest untouched.
  NomearCopia(AManifesto, ANomeCopia);
  const std::string pasta = fs::path(ACaminho).parent_path().string();
  const int codigo = plataforma::CriarPastasPrivadas(pasta);
  if (codigo) throw ErroSistema(codigo, pasta);
  plataforma::GravarArquivoAtomico(ACaminho, CompactarGzip(EscreverManifesto(AManifesto)));
}

std::string NomeCopiaManifesto(const TManifestoCopia& AManifesto, bool ACompactado) {
  return AManifesto.Tarefa + "_" + AManifesto.Momento + (ACompactado ? ".zip" : "");
}

std::optional<TManifestoCopia> LerManifestoArquivo(const std::string& AArquivoZip,
                                                   const TSenhaZip& ASenha) {
  try {
    const TLeitorZip leitor(AArquivoZip, ASenha.Senha);
    for (const auto& e : leitor.Entradas()) {
      if (e.Nome != NOME_MANIFESTO) continue;
      // Checked before the reserve below, so a size from the archive cannot make the reservation
      // exceed the cap.
      if (e.Tamanho > TAMANHO_MAXIMO_MANIFESTO) return std::nullopt;
      std::string texto;
      texto.reserve(e.Tamanho);
      auto leitura = leitor.Abrir(e);
      char bloco[65536];
      while (size_t n = leitura.Ler(bloco, sizeof bloco)) texto.append(bloco, n);
      // Only the first entry with the manifest's name is read; the loop stops there.
      return LerManifesto(texto);
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<TManifestoCopia> LerManifestoCopia(const std::string& ACopia, bool ACompactado,
                                                 const TSenhaZip& ASenha) {
  if (ACompactado) return LerManifestoArquivo(ACopia, ASenha);
  try {
    const std::string caminho = ACopia + "/" + NOME_MANIFESTO;
    // A link in the manifest's place is no manifest of ours.
    std::error_code erro;
    const auto estado = fs::symlink_status(caminho, erro);
    // A stat or size error, a file that is not regular, or one above the cap gives none before
    // anything is read.
    if (erro || !fs::is_regular_file(estado) ||
        fs::file_size(caminho, erro) > TAMANHO_MAXIMO_MANIFESTO || erro)
      return std::nullopt;
    std::string texto;
    if (!plataforma::LerArquivo(caminho, texto)) return std::nullopt;
    return LerManifesto(texto);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<TManifestoCopia> ReconstruirIndice(const std::string& AD, const std::string& ANome,
                                                 const TSenhaZip& ASenha, TIndice AIndice,
                                                 bool ACompactado) {
  for (const std::string& nome : CopiasDaTarefa(AD, ANome, ACompactado)) {
    auto m = LerManifestoCopia(AD + nome, ACompactado, ASenha);
    // A manifest that does not name itself is another task's or forged.
    if (!m || m->Tarefa != ANome || NomeCopiaManifesto(*m, ACompactado) != nome) continue;
    // For the full index, a run that is not full leads to the full copy named in m->Completa. That
    // copy must be a full run that names itself, else none is returned at once, without trying
    // older copies.
    if (AIndice == TIndice::Completa && m->Tipo != TTipoExecucao::Completa) {
      auto completa = LerManifestoCopia(AD + m->Completa, ACompactado, ASenha);
      if (!completa || completa->Tipo != TTipoExecucao::Completa ||
          NomeCopiaManifesto(*completa, ACompactado) != m->Completa)
        return std::nullopt;
      m = std::move(completa);
    }
    // Uses the name of the manifest finally kept, so the items of a full copy get the full copy's
    // name.
    NomearCopia(*m, NomeCopiaManifesto(*m, ACompactado));
    return m;
  }
  return std::nullopt;
}

}  // namespace velmarith
