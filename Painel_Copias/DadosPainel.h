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

// One row per key of the section, in file order, rendered for display.
std::vector<TLinhaDetalhe> ListarDetalhe(const std::string& ADiretorio, const std::string& ASecao);

// Stores the options; the recipients lose every blank and stay on one line.
void GravarConfiguracao(const std::string& ADiretorio, const TConfiguracao& AConfiguracao);

}  // namespace velmarith
