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
  // Not even the scrambled form: it gives the password back to anyone who
  // knows the offset.
  if (const TRotuloChave* rotulo = RotuloChave(AChave); rotulo != nullptr && rotulo->Senha)
    return AValor.empty() ? std::string() : "(definida)";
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

// "dd/mm/yyyy hh:nn:ss" as "yyyymmddhhnnss", which sorts as time does;
// empty when the text has another form.
std::string ChaveDataHora(const std::string& ADataHora) {
  if (ADataHora.size() != 19) return {};
  for (std::size_t i = 0; i < ADataHora.size(); ++i) {
    const bool separador = i == 2 || i == 5 || i == 10 || i == 13 || i == 16;
    if (!separador && !std::isdigit(static_cast<unsigned char>(ADataHora[i]))) return {};
  }
  return ADataHora.substr(6, 4) + ADataHora.substr(3, 2) + ADataHora.substr(0, 2) +
         ADataHora.substr(11, 2) + ADataHora.substr(14, 2) + ADataHora.substr(17, 2);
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
    linhas.push_back({secao, tarefa.Texto(CHAVE_NOME_TAREFA), tarefa.Texto(CHAVE_TIPO),
                      tarefa.Texto(CHAVE_SERVIDOR), tarefa.Texto(CHAVE_PORTA),
                      tarefa.Texto(CHAVE_BANCO)});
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
    TLinhaHistorico linha{ini.ReadString(secao, "data_hora", ""),
                          ini.ReadString(secao, "destino", ""),
                          ini.ReadString(secao, "tamanho", "")};
    std::error_code erro;
    linha.Existe = linha.Destino.empty() || std::filesystem::exists(linha.Destino, erro) || erro;
    linhas.push_back(std::move(linha));
  }
  std::reverse(linhas.begin(), linhas.end());
  std::stable_sort(linhas.begin(), linhas.end(), [](const auto& A, const auto& B) {
    return ChaveDataHora(A.DataHora) > ChaveDataHora(B.DataHora);
  });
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

std::string NumerosPtBr(std::string ATexto) {
  const auto digito = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t fim = ATexto.find(" MB"); fim != std::string::npos;
       fim = ATexto.find(" MB", fim + 3)) {
    std::size_t i = fim;
    while (i > 0 && digito(ATexto[i - 1])) --i;
    if (i >= 2 && i < fim && ATexto[i - 1] == '.' && digito(ATexto[i - 2])) ATexto[i - 1] = ',';
  }
  return ATexto;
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
