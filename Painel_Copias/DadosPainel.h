#pragma once
// What the main window reads from and erases in the INI files, without
// widgets. Every function opens its file, does its work and closes it.

#include <string>
#include <vector>

namespace velmarith {

struct TLinhaTarefa {
  std::string Id, NomeTarefa, Tipo;
  std::string Servidor, Porta, Banco;  // a database task's connection, for its messages
};

struct TLinhaDetalhe {
  std::string Propriedade, Valor;
};

struct TLinhaHistorico {
  std::string DataHora, Destino, Tamanho;
  // False when the copy is known to be gone (rotation deleted it); a copy
  // this user may not look at counts as there.
  bool Existe = true;
};

// The task sections of tarefas.ini in file order, without "IDENTIFICACAO".
std::vector<TLinhaTarefa> ListarTarefas(const std::string& ADiretorio);

// One row per key of the section, in file order, rendered for display: every
// key of a task labelled, a password shown only as set or not.
std::vector<TLinhaDetalhe> ListarDetalhe(const std::string& ADiretorio, const std::string& ASecao);

// The days a stored day list names, one per line, Sunday first.
std::string DescreverDiasSemana(const std::string& AValor);

// The task's history entries, newest first (by data_hora; entries of one
// moment, or whose date cannot be read, latest in the file first).
std::vector<TLinhaHistorico> ListarHistorico(const std::string& ADiretorio,
                                             const std::string& ASecao);

// Erases every history entry of the task; nothing else changes.
void LimparHistorico(const std::string& ADiretorio, const std::string& ASecao);

// Erases the task's history, then its section.
void RemoverTarefa(const std::string& ADiretorio, const std::string& ASecao);

// Sizes as Brazilian Portuguese writes them: the decimal point of every
// number followed by " MB" becomes a comma ("577.51 MB" is shown "577,51
// MB"), whatever the locale of the program that wrote it; nothing else of the
// text (a path with dots between digits) changes.
std::string NumerosPtBr(std::string ATexto);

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
