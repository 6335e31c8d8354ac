/*
 * Builds the detail grid's rows from a task section and writes the options section; each call
 * opens its INI file anew. ListarDetalhe passes every key through ValorExibido, which hides
 * passwords and reformats days and list values. NumerosPtBr rewrites sizes inside any text.
 */
#include "DadosPainel.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Comum/IniConteudo.h"
#include "Comum/IniFile.h"
#include "Comum/Relatorios.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/Tarefas/RotulosTarefa.h"
#include "Comum/Windows1252.h"
#include "untStrings.h"

namespace velmarith {

namespace {

constexpr const char* SECAO_CONFIG = "DADOS";

// Example: "a|b" becomes "a", a CRLF, then "b", so each item is shown on its own line.
std::string SubstituirBarras(const std::string& AValor) {
  std::string texto;
  for (char c : AValor) {
    if (c == '|')
      texto += "\r\n";
    else
      texto += c;
  }
  return texto;
}

std::string ValorExibido(const std::string& AChave, const std::string& AValor) {
  // Not even the scrambled form: it gives the password back to anyone who
  // knows the offset.
  if (const TRotuloChave* rotulo = RotuloChave(AChave); rotulo != nullptr && rotulo->Senha)
    return AValor.empty() ? std::string() : "(definida)";
  // Days are shown through DescreverDiasSemana rather than as the stored digit list.
  if (AChave == CHAVE_DIA_SEMANA.Nome) return DescreverDiasSemana(AValor);
  if (AChave == CHAVE_ORIGEM.Nome || AChave == CHAVE_EVENTOS_PRE_BACKUP.Nome ||
      AChave == CHAVE_EVENTOS_POS_BACKUP.Nome)
    return SubstituirBarras(AValor);
  return AValor;
}

}  // namespace

std::vector<TLinhaDetalhe> ListarDetalhe(const std::string& ADiretorio, const std::string& ASecao) {
  std::vector<TLinhaDetalhe> linhas;
  // An empty section name yields no rows, and the file is not opened.
  if (ASecao.empty()) return linhas;
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  for (const std::string& chave : ini.ReadSection(ASecao)) {
    linhas.push_back(
        {DescricaoPropriedade(chave), ValorExibido(chave, ini.ReadString(ASecao, chave, ""))});
  }
  return linhas;
}

std::string NumerosPtBr(std::string ATexto) {
  const auto digito = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t fim = ATexto.find(" MB"); fim != std::string::npos;
       fim = ATexto.find(" MB", fim + 3)) {
    // Example: in "577.51 MB" the " MB" starts at 6, and i walks back over "51" to 4. ATexto[3] is
    // '.' and ATexto[2] is a digit, so the '.' becomes ','. "1234 MB" and ".5 MB" stay unchanged.
    std::size_t i = fim;
    while (i > 0 && digito(ATexto[i - 1])) --i;
    if (i >= 2 && i < fim && ATexto[i - 1] == '.' && digito(ATexto[i - 2])) ATexto[i - 1] = ',';
  }
  return ATexto;
}

void GravarConfiguracao(const std::string& ADiretorio, const TConfiguracao& AConfiguracao) {
  const std::string caminho = CaminhoIni(ADiretorio, ARQUIVO_CONFIG);
  TValoresSecao valores = {{"identificacao", AConfiguracao.Identificacao},
                           {"destinatarios", NormalizarDestinatarios(AConfiguracao.Destinatarios)}};
  // The daily summary key is written only when it has a value or the file already holds it.
  // Clearing it therefore writes an empty value over the old one, and a file that never had the
  // key does not gain it.
  if (!AConfiguracao.ResumoDiario.empty() ||
      TIniFile(caminho).ValueExists(SECAO_CONFIG, CHAVE_RESUMO_DIARIO))
    valores.emplace_back(CHAVE_RESUMO_DIARIO, AConfiguracao.ResumoDiario);
  GravarSecao(caminho, SECAO_CONFIG, valores);
}

}  // namespace velmarith
