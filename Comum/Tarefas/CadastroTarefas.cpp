/*
 * Reads and edits the task store for the manager's window and the command line: tasks come from
 * tarefas.ini, history entries from the history file as subsections named after a task's section,
 * and settings from config.ini. ListarTarefas feeds LocalizarTarefa, while SecoesHistorico picks
 * the entries that ListarHistorico, LimparHistorico and RemoverTarefa work on. Each function
 * builds its own TIniFile on the path CaminhoIni gives, so no state is kept between calls.
 */
#include "Comum/Tarefas/CadastroTarefas.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Comum/IniConteudo.h"
#include "Comum/IniFile.h"
#include "Comum/Relatorios.h"
#include "Comum/Tarefas/DadosTarefa.h"
#include "Comum/Windows1252.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

constexpr const char* SECAO_RESERVADA = "IDENTIFICACAO";
constexpr const char* SECAO_CONFIG = "DADOS";

// Names of the task's history sections: the task's name, "\" and a number.
// Deeper names (a further "\") are not entries of this task.
std::vector<std::string> SecoesHistorico(const TIniFile& AIni, const std::string& ASecao) {
  std::vector<std::string> secoes;
  // An empty section name gives no entries without consulting the file.
  if (ASecao.empty()) return secoes;
  for (const std::string& nome : AIni.ReadSubSections(ASecao)) {
    // The search for a further "\" starts just past the task's own "\": for task T1, "T1\3" is
    // kept and "T1\3\a" is dropped.
    if (nome.find('\\', ASecao.size() + 1) == std::string::npos) secoes.push_back(nome);
  }
  return secoes;
}

// "dd/mm/yyyy hh:nn:ss" as "yyyymmddhhnnss", which sorts as time does;
// empty when the text has another form.
std::string ChaveDataHora(const std::string& ADataHora) {
  // Only the digit positions are checked; the five separator positions may hold any character.
  if (ADataHora.size() != 19) return {};
  for (std::size_t i = 0; i < ADataHora.size(); ++i) {
    const bool separador = i == 2 || i == 5 || i == 10 || i == 13 || i == 16;
    if (!separador && !std::isdigit(static_cast<unsigned char>(ADataHora[i]))) return {};
  }
  // Year (positions 6-9), month (3-4) and day (0-1) come first, then hour, minutes and seconds, so
  // plain string comparison of keys follows time.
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
    // Names are compared after Windows-1252 conversion and folding, so the first spelling in file
    // order is listed and later sections differing only in case are skipped.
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

std::string LocalizarTarefa(const std::string& ADiretorio, const std::string& ATarefa) {
  const std::vector<TLinhaTarefa> tarefas = ListarTarefas(ADiretorio);
  // The section match is tried first and wins even when some nome_tarefa also equals ATarefa; the
  // returned Id keeps the file's spelling.
  const std::string secao = TIniConteudo::Dobrar(Utf8ParaWindows1252(ATarefa));
  for (const TLinhaTarefa& t : tarefas)
    if (TIniConteudo::Dobrar(Utf8ParaWindows1252(t.Id)) == secao) return t.Id;
  // ATarefa is upper-cased as the editors store names and then compared exactly; a name that comes
  // out empty matches nothing and ends in the not-found error.
  const std::string nome = NomeTarefaMaiusculo(ATarefa);
  std::vector<std::string> achadas;
  for (const TLinhaTarefa& t : tarefas)
    if (!nome.empty() && t.NomeTarefa == nome) achadas.push_back(t.Id);
  if (achadas.empty()) throw EvmErro("Tarefa não encontrada: " + ATarefa);
  if (achadas.size() > 1) {
    std::string lista;
    for (const std::string& id : achadas) lista += (lista.empty() ? "" : ", ") + id;
    throw EvmErro("Há " + std::to_string(achadas.size()) + " tarefas com o nome " + nome + " (" +
                  lista + "); informe a seção");
  }
  return achadas.front();
}

std::string DescreverDiasSemana(const std::string& AValor) {
  static const char* const DIAS[] = {"Domingo",      "Segunda-feira", "Terça-feira", "Quarta-feira",
                                     "Quinta-feira", "Sexta-feira",   "Sábado"};
  std::string texto;
  for (int dia = 0; dia < 7; ++dia) {
    // Any digit 0 to 6 anywhere in the text counts, before or after ";": ";1,3" gives
    // "Segunda-feira\r\nQuarta-feira".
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
    TLinhaHistorico linha{
        ini.ReadString(secao, "data_hora", ""), ini.ReadString(secao, "destino", ""),
        ini.ReadString(secao, "tamanho", ""), ini.ReadString(secao, "tipo_execucao", "")};
    std::error_code erro;
    // A failing exists() sets erro and the entry then counts as present, as does an entry without
    // destino; only a clean "not there" marks it gone.
    linha.Existe = linha.Destino.empty() || std::filesystem::exists(linha.Destino, erro) || erro;
    linhas.push_back(std::move(linha));
  }
  // Reversing first makes stable_sort leave entries with equal keys latest-in-file first; an
  // unreadable date gives an empty key, which sorts after every real one.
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
  // History is erased first, through the task's section name; the tasks file is then opened
  // separately and the section erased only if it is there.
  LimparHistorico(ADiretorio, ASecao);
  TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  if (ini.SectionExists(ASecao)) ini.EraseSection(ASecao);
}

TConfiguracao LerConfiguracao(const std::string& ADiretorio) {
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_CONFIG));
  // Missing keys read as empty, which leaves Completa() false.
  return {ini.ReadString(SECAO_CONFIG, "identificacao", ""),
          ini.ReadString(SECAO_CONFIG, "destinatarios", ""),
          ini.ReadString(SECAO_CONFIG, CHAVE_RESUMO_DIARIO, "")};
}

// Windows-1252's lower-case letters and their capitals: a-z, the accented
// ones from 0xE0 (but 0xF7, the division sign), and four of 0x80-0x9F.
std::string NomeTarefaMaiusculo(const std::string& ANome) {
  // A name with characters outside Windows-1252 comes back unchanged, not upper-cased at all.
  if (!RepresentavelEmWindows1252(ANome)) return ANome;
  std::string bytes = Utf8ParaWindows1252(ANome);
  for (char& c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    unsigned char m = b;
    // Each lower-case byte moves to its capital by a fixed offset: 0x20 for a-z and the 0xE0
    // range, 0x10 for 0x9A, 0x9C and 0x9E (0x9A becomes 0x8A), and 0xFF goes to 0x9F; all other
    // bytes stay.
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
      m = static_cast<unsigned char>(b - 0x20);
    else if (b == 0x9A || b == 0x9C || b == 0x9E)
      m = static_cast<unsigned char>(b - 0x10);
    else if (b == 0xFF)
      m = 0x9F;
    c = static_cast<char>(m);
  }
  return Windows1252ParaUtf8(bytes);
}

}  // namespace velmarith
