/*
 * Turns a task's recorded failure text into a Portuguese sentence, with the text itself kept as
 * detail. DescreverErro strips the prefix with SemPrefixo, then matches the rest, ignoring case,
 * against known database client messages to choose the sentence. TextoDescricaoErro joins the two
 * parts.
 */
#include "DescricaoErro.h"

#include <algorithm>
#include <cctype>

namespace velmarith {

namespace {

// Only ATexto is lowercased and AParte is searched as given, so every part passed here must
// already be lowercase.
bool Contem(const std::string& ATexto, const char* AParte) {
  std::string minusculo(ATexto);
  std::transform(minusculo.begin(), minusculo.end(), minusculo.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return minusculo.find(AParte) != std::string::npos;
}

bool ComecaCom(const std::string& ATexto, const std::string& AInicio) {
  return !AInicio.empty() && ATexto.compare(0, AInicio.size(), AInicio) == 0;
}

// Drops "{section} / name / " (or "{section} - "), the prefix the service
// puts before the library's text.
std::string SemPrefixo(std::string AErro, const TContextoErro& AContexto) {
  const std::string secao = AContexto.Secao + " / ";
  // Example: section "T1", name "Diaria", text "T1 / Diaria / Access denied" leaves "Access
  // denied". If the stored name differs, everything up to the next " / " is dropped instead.
  if (ComecaCom(AErro, secao)) {
    AErro.erase(0, secao.size());
    const std::string nome = AContexto.Nome + " / ";
    if (ComecaCom(AErro, nome))
      AErro.erase(0, nome.size());
    else if (const auto fim = AErro.find(" / "); fim != std::string::npos)
      AErro.erase(0, fim + 3);
  } else if (ComecaCom(AErro, AContexto.Secao + " - ")) {
    // 3 is the length of " - ".
    AErro.erase(0, AContexto.Secao.size() + 3);
  }
  return AErro;
}

}  // namespace

TDescricaoErro DescreverErro(const std::string& AErro, const TContextoErro& AContexto) {
  // An empty Resumo here makes TextoDescricaoErro return an empty string as well.
  if (AErro.empty()) return {};
  TDescricaoErro d;
  d.Detalhe = SemPrefixo(AErro, AContexto);
  // Example: server "db" with an empty port gives "db:3306".
  const std::string servidor =
      AContexto.Servidor + ":" + (AContexto.Porta.empty() ? "3306" : AContexto.Porta);
  // The first test that matches wins, so the host test is checked before the connect test. A text
  // that matches none gets the general sentence.
  const std::string& e = d.Detalhe;
  // The database client's texts; a file task has no server of its own.
  if (AContexto.Servidor.empty())
    d.Resumo = "A última execução da tarefa falhou";
  else if (Contem(e, "unknown server host") || Contem(e, "unknown mysql server host"))
    d.Resumo = "O servidor " + AContexto.Servidor + " não foi encontrado (nome desconhecido)";
  else if (Contem(e, "can't connect to") || Contem(e, "connection refused"))
    d.Resumo = "Não foi possível conectar ao servidor " + servidor;
  else if (Contem(e, "access denied for user"))
    d.Resumo = "O servidor " + servidor + " recusou o usuário ou a senha da tarefa";
  else if (Contem(e, "unknown database"))
    d.Resumo = "O banco de dados " + AContexto.Banco + " não existe no servidor " + servidor;
  else if (Contem(e, "lost connection") || Contem(e, "server has gone away"))
    d.Resumo = "A conexão com o servidor " + servidor + " caiu durante o backup";
  else
    d.Resumo = "A última execução da tarefa falhou";
  return d;
}

std::string TextoDescricaoErro(const TDescricaoErro& ADescricao) {
  if (ADescricao.Resumo.empty()) return {};
  // Any non-empty Resumo is followed by the detail, e.g. "A última execução da tarefa
  // falhou.\nDetalhe: disk full".
  return ADescricao.Resumo + ".\nDetalhe: " + ADescricao.Detalhe;
}

}  // namespace velmarith
