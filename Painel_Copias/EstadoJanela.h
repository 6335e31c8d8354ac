#pragma once
// The main window's place and sizes from one run to the next: its geometry
// (maximized or not), the split between the task list and the tabs, and the
// widths the user gave the task list's columns. They are the user's, not the
// installation's, so they live in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config: velmarith-backup/Painel_Copias.conf),
// never in the INI files the service shares.

#include <QString>

class QHeaderView;
class QMainWindow;
class QSplitter;

namespace velmarith {

// The parts whose state is kept.
struct TPartesJanela {
  QMainWindow* Janela = nullptr;
  QSplitter* Divisor = nullptr;
  QHeaderView* Colunas = nullptr;  // the task list's header
};

QString ArquivoEstadoJanela();

void SalvarEstadoJanela(const TPartesJanela& APartes);

// Applies what was saved, before the window is shown. False when no geometry
// could be restored (the first run, a file from elsewhere, a screen much
// wider or narrower than the one it was saved on): the caller chooses the
// first state then. A geometry saved on a screen that is gone or has moved
// is brought inside the screen that remains, so the window is never lost
// off-screen.
bool RestaurarEstadoJanela(const TPartesJanela& APartes);

}  // namespace velmarith
