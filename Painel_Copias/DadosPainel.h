#pragma once
// What the main window reads from and erases in the INI files, without
// widgets. Every function opens its file, does its work and closes it.

#include <string>
#include <vector>

namespace velmarith {

struct TLinhaTarefa {
  std::string Id, NomeTarefa, Tipo;
};

struct TLinhaDetalhe {
  std::string Propriedade, Valor;
};

struct TLinhaHistorico {
  std::string DataHora, Destino, Tamanho;
};

// The task sections of tarefas.ini in file order, without "IDENTIFICACAO".
std::vector<TLinhaTarefa> ListarTarefas(const std::string& ADiretorio);

// One row per key of the section, in file order, rendered for display.
std::vector<TLinhaDetalhe> ListarDetalhe(const std::string& ADiretorio, const std::string& ASecao);

// The days a stored day list names, one per line, Sunday first.
std::string DescreverDiasSemana(const std::string& AValor);

// The task's history entries in file order.
std::vector<TLinhaHistorico> ListarHistorico(const std::string& ADiretorio,
                                             const std::string& ASecao);

// Erases every history entry of the task; nothing else changes.
void LimparHistorico(const std::string& ADiretorio, const std::string& ASecao);

// Erases the task's history, then its section.
void RemoverTarefa(const std::string& ADiretorio, const std::string& ASecao);

struct TConfiguracao {
  std::string Identificacao, Destinatarios;
  // "hh:nn" of the daily summary mail; empty: none. Written only when set or
  // already in the file, so a file without it stays as it was.
  std::string ResumoDiario;
  bool Completa() const { return !Identificacao.empty() && !Destinatarios.empty(); }
};

TConfiguracao LerConfiguracao(const std::string& ADiretorio);

// Stores the options; the recipients lose every blank and stay on one line.
void GravarConfiguracao(const std::string& ADiretorio, const TConfiguracao& AConfiguracao);

// The recipients as stored: blanks removed; line breaks (from a paste)
// become the ";" separator, never doubled.
std::string NormalizarDestinatarios(const std::string& ATexto);

}  // namespace velmarith
