#pragma once
// The pictures of the main window's large buttons and of the editors' small
// ones, and the program's own icon. The desktop's icon theme is asked first,
// under the freedesktop names, so the program looks like its neighbours; our
// own drawing stands in where the theme has no such icon (a bare desktop).
// The drawing is held at several sizes, so a screen scaled to 150 % or 200 %
// gets a sharp picture and not an enlarged one.

#include <QIcon>

namespace velmarith {

enum class TIcone { NovaTarefa, Editar, Remover, Opcoes, ExcluirLinha, Executar };

QIcon Icone(TIcone AIcone);

// Our own drawing alone, without the theme.
QIcon IconeDesenhado(TIcone AIcone);

// The program's icon: the theme's "velmarith-backup" (the name of the desktop
// entry and of the icon the package installs), else the same picture built
// into the program.
QIcon IconeAplicacao();

}  // namespace velmarith
