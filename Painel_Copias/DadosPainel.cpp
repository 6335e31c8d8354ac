#include "DadosPainel.h"

#include <algorithm>

#include "Comum/IniConteudo.h"
#include "Comum/IniFile.h"
#include "Comum/Relatorios.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/Windows1252.h"
#include "untStrings.h"

namespace velmarith {

namespace {

constexpr const char* SECAO_RESERVADA = "IDENTIFICACAO";
constexpr const char* SECAO_CONFIG = "DADOS";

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
  if (AChave == CHAVE_DIA_SEMANA.Nome) return DescreverDiasSemana(AValor);
  if (AChave == CHAVE_ORIGEM.Nome || AChave == CHAVE_EVENTOS_PRE_BACKUP.Nome ||
      AChave == CHAVE_EVENTOS_POS_BACKUP.Nome)
    return SubstituirBarras(AValor);
  return AValor;
}

// Names of the task's history sections: the task's name, "\" and a number.
// Deeper names (a further "\") are not entries of this task.
std::vector<std::string> SecoesHistorico(const TIniFile& AIni, const std::string& ASecao) {
  std::vector<std::string> secoes;
  if (ASecao.empty()) return secoes;
  for (const std::string& nome : AIni.ReadSubSections(ASecao)) {
    if (nome.find('\\', ASecao.size() + 1) == std::string::npos) secoes.push_back(nome);
  }
  return secoes;
}

}  // namespace

std::vector<TLinhaTarefa> ListarTarefas(const std::string& ADiretorio) {
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  std::vector<TLinhaTarefa> linhas;
  // Only the reserved spelling is hidden: a section "identificacao" is a task
  // even when "IDENTIFICACAO" stands before it (names are read without case).
  std::vector<std::string> listadas;
  for (const std::string& secao : ini.ReadSectionHeaders()) {
    if (secao == SECAO_RESERVADA) continue;
    const std::string dobrada = TIniConteudo::Dobrar(Utf8ParaWindows1252(secao));
    if (std::find(listadas.begin(), listadas.end(), dobrada) != listadas.end()) continue;
    listadas.push_back(dobrada);
    const TLeitorTarefa tarefa(ini, secao);
    linhas.push_back({secao, tarefa.Texto(CHAVE_NOME_TAREFA), tarefa.Texto(CHAVE_TIPO)});
  }
  return linhas;
}

std::vector<TLinhaDetalhe> ListarDetalhe(const std::string& ADiretorio, const std::string& ASecao) {
  std::vector<TLinhaDetalhe> linhas;
  if (ASecao.empty()) return linhas;
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  for (const std::string& chave : ini.ReadSection(ASecao)) {
    linhas.push_back(
        {DescricaoPropriedade(chave), ValorExibido(chave, ini.ReadString(ASecao, chave, ""))});
  }
  return linhas;
}

std::string DescreverDiasSemana(const std::string& AValor) {
  static const char* const DIAS[] = {"Domingo",      "Segunda-feira", "Terça-feira", "Quarta-feira",
                                     "Quinta-feira", "Sexta-feira",   "Sábado"};
  std::string texto;
  for (int dia = 0; dia < 7; ++dia) {
    if (AValor.find(static_cast<char>('0' + dia)) == std::string::npos) continue;
    if (!texto.empty()) texto += "\r\n";
    texto += DIAS[dia];
  }
  return texto;
}

std::vector<TLinhaHistorico> ListarHistorico(const std::string& ADiretorio,
                                             const std::string& ASecao) {
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_HISTORICO));
  std::vector<TLinhaHistorico> linhas;
  for (const std::string& secao : SecoesHistorico(ini, ASecao)) {
    linhas.push_back({ini.ReadString(secao, "data_hora", ""), ini.ReadString(secao, "destino", ""),
                      ini.ReadString(secao, "tamanho", "")});
  }
  return linhas;
}

void LimparHistorico(const std::string& ADiretorio, const std::string& ASecao) {
  TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_HISTORICO));
  const std::vector<std::string> secoes = SecoesHistorico(ini, ASecao);
  if (!secoes.empty()) ini.EraseSections(secoes);
}

void RemoverTarefa(const std::string& ADiretorio, const std::string& ASecao) {
  LimparHistorico(ADiretorio, ASecao);
  TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  if (ini.SectionExists(ASecao)) ini.EraseSection(ASecao);
}

TConfiguracao LerConfiguracao(const std::string& ADiretorio) {
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_CONFIG));
  return {ini.ReadString(SECAO_CONFIG, "identificacao", ""),
          ini.ReadString(SECAO_CONFIG, "destinatarios", ""),
          ini.ReadString(SECAO_CONFIG, CHAVE_RESUMO_DIARIO, "")};
}

void GravarConfiguracao(const std::string& ADiretorio, const TConfiguracao& AConfiguracao) {
  const std::string caminho = CaminhoIni(ADiretorio, ARQUIVO_CONFIG);
  TValoresSecao valores = {{"identificacao", AConfiguracao.Identificacao},
                           {"destinatarios", NormalizarDestinatarios(AConfiguracao.Destinatarios)}};
  if (!AConfiguracao.ResumoDiario.empty() ||
      TIniFile(caminho).ValueExists(SECAO_CONFIG, CHAVE_RESUMO_DIARIO))
    valores.emplace_back(CHAVE_RESUMO_DIARIO, AConfiguracao.ResumoDiario);
  GravarSecao(caminho, SECAO_CONFIG, valores);
}

std::string NormalizarDestinatarios(const std::string& ATexto) {
  std::string texto;
  bool quebra = false;
  for (char c : ATexto) {
    if (c == ' ') continue;
    if (c == '\r' || c == '\n') {
      quebra = true;
      continue;
    }
    if (quebra && !texto.empty() && texto.back() != ';' && c != ';') texto += ';';
    quebra = false;
    texto += c;
  }
  return texto;
}

}  // namespace velmarith
