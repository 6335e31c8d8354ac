/*
 * Recognizes a task's copies by name and prunes them. CopiaDaTarefa decides membership, and
 * ListarCopias collects the matching regular files in name order. SubstituiCopiaAnterior tells a
 * run whether its final name may overwrite an existing copy. RodarCopias turns the list into
 * restore points for CopiasARemover and deletes the names it returns. Stamped names sort by time,
 * so name order is age order.
 */
#include "BancoDados/RotacaoCopias.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "Plataforma/Erros.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

bool Digitos(std::string_view ATexto) {
  return std::all_of(ATexto.begin(), ATexto.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "yyyymmdd_hhnnss"
bool MarcaTempo(std::string_view ATexto) {
  // Only the shape is checked: 12345678_123456 passes, and whether it is a real time is left to
  // MomentoNoNome.
  return ATexto.size() == 15 && ATexto[8] == '_' && Digitos(ATexto.substr(0, 8)) &&
         Digitos(ATexto.substr(9));
}

}  // namespace

bool CopiaDaTarefa(const std::string& ANome, const std::string& ABase, const std::string& ABanco,
                   const std::string& AExtensao) {
  if (ANome == ABase + AExtensao) return true;
  std::string prefixo = ABase + "_" + ABanco + "_";
  // The length is checked before any comparison: for base "a", database "b" and ".sql", a stamped
  // name has exactly 4 + 15 + 4 = 23 characters.
  if (ANome.size() != prefixo.size() + 15 + AExtensao.size()) return false;
  std::string_view nome(ANome);
  return nome.starts_with(prefixo) && nome.ends_with(AExtensao) &&
         MarcaTempo(nome.substr(prefixo.size(), 15));
}

namespace {

// The task's copies in APasta, in name order.
std::vector<std::string> ListarCopias(const std::string& APasta, const std::string& ABase,
                                      const std::string& ABanco, const std::string& AExtensao) {
  std::vector<std::string> copias;
  std::error_code erro;
  for (const auto& entrada : fs::directory_iterator(APasta, erro)) {
    std::string nome = entrada.path().filename().string();
    if (entrada.is_regular_file(erro) && CopiaDaTarefa(nome, ABase, ABanco, AExtensao))
      copias.push_back(nome);
  }
  // An error opening or walking the folder ends the loop and is raised here, after the listing.
  if (erro) throw ErroSistema(erro.value());
  std::sort(copias.begin(), copias.end());
  return copias;
}

}  // namespace

bool SubstituiCopiaAnterior(const std::string& APasta, const std::string& ABase,
                            const std::string& ABanco, const std::string& AExtensao,
                            const std::string& ANomeFinal, int AManter) {
  if (AManter <= 0) return false;
  auto copias = ListarCopias(APasta, ABase, ABanco, AExtensao);
  if (copias.size() < static_cast<size_t>(AManter)) return false;
  // Pruning before the arrival deletes the first (count - AManter + 1).
  auto fim = copias.begin() +
             static_cast<std::ptrdiff_t>(copias.size() - static_cast<size_t>(AManter) + 1);
  return std::find(copias.begin(), fim, ANomeFinal) != fim;
}

void RodarCopias(const std::string& APasta, const std::string& ABase, const std::string& ABanco,
                 const std::string& AExtensao, const std::string& AArquivoNovo, int AManter,
                 const TRetencaoIdade& ARetencao) {
  // Nothing is pruned when neither a keep count nor age retention is set.
  if (AManter <= 0 && !ARetencao.Ativa()) return;
  std::vector<TPontoRestauracao> pontos;
  for (auto& nome : ListarCopias(APasta, ABase, ABanco, AExtensao)) {
    const auto momento = MomentoNoNome(nome);
    // The fixed-name copy has no age: the keep count takes it first, as it
    // always did; retention by age leaves it alone. A stamp that is no real
    // time is no copy of ours.
    const bool fixo = nome == ABase + AExtensao;
    if (momento || (fixo && !ARetencao.Ativa()))
      pontos.push_back({std::move(nome), momento.value_or(TDataHora{}), {}});
  }
  std::error_code erro;
  for (const auto& nome : CopiasARemover(pontos, AManter, ARetencao, AArquivoNovo))
    if (!fs::remove(fs::path(APasta) / nome, erro) && erro) throw ErroSistema(erro.value());
}

}  // namespace velmarith
