#pragma once
// The pictures of the main window's large buttons, drawn at 32 by 32 pixels
// so that the program needs no image files.

#include <QIcon>

namespace velmarith {

enum class TIcone { NovaTarefa, Editar, Remover, Opcoes, ExcluirLinha, Executar };

QIcon Icone(TIcone AIcone);

}  // namespace velmarith
