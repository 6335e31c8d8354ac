/*
 * Prunes a destination folder's older copies of one backup task down to a kept count.
 * CopiaDaTarefa decides which names belong to a task: the plain base name plus extension, or
 * base_banco_ followed by a 15-character yyyymmdd_hhnnss stamp and the extension. RodarCopias
 * collects the folder's regular files that pass that test and sorts them by name, so stamped
 * copies come oldest first. It then removes from the front until only the kept count remains,
 * never removing the copy just written.
 */
#include "RotacaoCopias.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "Erros.h"

namespace velmarith {

namespace fs = std::filesystem;

namespace {

bool Digitos(std::string_view ATexto) {
  return std::all_of(ATexto.begin(), ATexto.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "yyyymmdd_hhnnss"
bool MarcaTempo(std::string_view ATexto) {
  return ATexto.size() == 15 && ATexto[8] == '_' && Digitos(ATexto.substr(0, 8)) &&
         Digitos(ATexto.substr(9));
}

}  // namespace

bool CopiaDaTarefa(const std::string& ANome, const std::string& ABase, const std::string& ABanco,
                   const std::string& AExtensao) {
  if (ANome == ABase + AExtensao) return true;
  std::string prefixo = ABase + "_" + ABanco + "_";
  // Length is checked first: with base "loja", banco "db" and ".zip", the prefix "loja_db_" has 8
  // characters, so only a 27-character name (8 + 15 + 4) can match.
  if (ANome.size() != prefixo.size() + 15 + AExtensao.size()) return false;
  std::string_view nome(ANome);
  return nome.starts_with(prefixo) && nome.ends_with(AExtensao) &&
         MarcaTempo(nome.substr(prefixo.size(), 15));
}

void RodarCopias(const std::string& APasta, const std::string& ABase, const std::string& ABanco,
                 const std::string& AExtensao, const std::string& AArquivoNovo, int AManter) {
  if (AManter <= 0) return;
  std::vector<std::string> copias;
  std::error_code erro;
  for (const auto& entrada : fs::directory_iterator(APasta, erro)) {
    std::string nome = entrada.path().filename().string();
    if (entrada.is_regular_file(erro) && CopiaDaTarefa(nome, ABase, ABanco, AExtensao))
      copias.push_back(nome);
  }
  if (erro) throw ErroSistema(erro.value());
  std::sort(copias.begin(), copias.end());
  size_t restantes = copias.size();
  for (const auto& nome : copias) {
    if (restantes <= static_cast<size_t>(AManter)) break;
    // The new copy is skipped but still counted, so a later, newer copy is removed in its place
    // until the count is reached.
    if (nome == AArquivoNovo) continue;
    if (!fs::remove(fs::path(APasta) / nome, erro) && erro) throw ErroSistema(erro.value());
    --restantes;
  }
}

}  // namespace velmarith
