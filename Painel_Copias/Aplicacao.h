#pragma once
// The manager's top-level error handling and the pieces every window shares.

#include <QString>
#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace velmarith {

// The application's title: the executable's file name without extension.
QString TituloAplicacao();

// The text of the error box: the message, with a full stop appended when its
// last character sorts after ".".
QString TextoMensagemErro(const QString& AMensagem);

// Error box (caption the application's title, error icon, OK).
void MostrarErro(QWidget* APai, const std::exception& AErro);

// Runs a command of the user; a failure is shown in the error box and the
// command is abandoned. Every slot that can fail goes through here, because
// an exception must not cross Qt's event loop.
void ExecutarComando(QWidget* APai, const std::function<void()>& AComando);

// Conversions between Qt's text and our UTF-8 strings.
inline std::string Utf8(const QString& ATexto) { return ATexto.toStdString(); }
inline QString Texto(const std::string& ATexto) { return QString::fromStdString(ATexto); }

}  // namespace velmarith
