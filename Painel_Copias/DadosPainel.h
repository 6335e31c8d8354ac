#pragma once
// What the main window reads from and writes to the INI files, without
// widgets, beyond the task store's list, history and removal (which the
// command line shares: Comum/Tarefas/CadastroTarefas). Every function opens
// its file, does its work and closes it.

#include <string>
#include <vector>

#include "Comum/Tarefas/CadastroTarefas.h"
#include "Comum/Tarefas/TestesConexao.h"

namespace velmarith {

struct TLinhaDetalhe {
  std::string Propriedade, Valor;
};

// One row per key of the section, in file order, rendered for display: every
// key of a task labelled, a password shown only as set or not.
std::vector<TLinhaDetalhe> ListarDetalhe(const std::string& ADiretorio, const std::string& ASecao);

// Sizes as Brazilian Portuguese writes them: the decimal point of every
// number followed by " MB" becomes a comma ("577.51 MB" is shown "577,51
// MB"), whatever the locale of the program that wrote it; nothing else of the
// text (a path with dots between digits) changes.
std::string NumerosPtBr(std::string ATexto);

// Stores the options; the recipients lose every blank and stay on one line.
void GravarConfiguracao(const std::string& ADiretorio, const TConfiguracao& AConfiguracao);

}  // namespace velmarith
