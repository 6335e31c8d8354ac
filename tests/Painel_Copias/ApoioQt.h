#pragma once
// Helpers of the manager's tests: the application object, modal dialogs
// driven while they are open, and screenshots.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace velmarith::testes {

// Runs AAcao on the next modal dialog of type T, once it is open. A modal
// dialog of another kind, or none within a few seconds, fails the test and
// is closed, so a test never hangs on a dialog it did not expect.
void AoAbrirModalGenerico(const std::function<QWidget*(QWidget*)>& AFiltro,
                          const std::function<void(QWidget*)>& AAcao, const char* ATipo);

template <typename T>
void AoAbrirModal(std::function<void(T*)> AAcao) {
  AoAbrirModalGenerico([](QWidget* AJanela) -> QWidget* { return qobject_cast<T*>(AJanela); },
                       [AAcao](QWidget* AJanela) { AAcao(qobject_cast<T*>(AJanela)); },
                       T::staticMetaObject.className());
}

// What a message box showed.
struct TMensagem {
  QString Texto, Titulo;
  QMessageBox::Icon Icone = QMessageBox::NoIcon;
  bool Mostrada = false;
};

// Records the next message box and answers it with ABotao (its default
// button when NoButton).
void AoAbrirMensagem(TMensagem& AMensagem,
                     QMessageBox::StandardButton ABotao = QMessageBox::NoButton);

// Types the text into the widget key by key, accented letters included.
void Digitar(QWidget* ACampo, const QString& ATexto);

// The widgets the focus visits when Tab (or Shift+Tab) is pressed again and
// again from AInicio inside the active window AJanela, until it comes back to
// AInicio or AMaximo presses have been made. A control that keeps the focus
// for several presses (the fields of a time box) is listed once.
std::vector<QWidget*> PercorrerTab(QWidget* AJanela, QWidget* AInicio, bool AParaTras = false,
                                   int AMaximo = 80);

// Saves the widget's picture as ANome.png in the folder VELMARITH_CAPTURAS
// names, else in capturas/ of the build tree.
void Capturar(QWidget* AJanela, const QString& ANome);

// Runs the event loop until ACondicao holds or AMilissegundos pass; whether
// it held.
bool EsperarAte(const std::function<bool()>& ACondicao, int AMilissegundos = 10000);

// Lets pending events (timers of 0 ms, deferred shows) run.
void ProcessarEventos(int AMilissegundos = 20);

}  // namespace velmarith::testes
