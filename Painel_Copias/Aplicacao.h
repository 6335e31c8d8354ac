#pragma once
// The manager's top-level error handling and the pieces every window shares.

#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

class QWidget;

namespace velmarith {

// The title of a box that no action names: the product's name, never the
// executable's file name.
QString TituloAplicacao();

// The text of the error box: the message, with a full stop appended when its
// last character sorts after ".".
QString TextoMensagemErro(const QString& AMensagem);

// Error box (error icon, OK) titled by the action that failed (ATitulo),
// else by the application's title.
void MostrarErro(QWidget* APai, const std::exception& AErro, const QString& ATitulo = {});

// Information box (information icon, OK): news, not a failure.
void MostrarInformacao(QWidget* APai, const QString& ATitulo, const QString& ATexto);

// A refusal that only informs (the task already runs): shown with the
// information icon, not as an error.
class EvmInformacao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs a command of the user; a failure is shown in the error box titled
// ATitulo (an EvmInformacao in an information box) and the command is
// abandoned. Every slot that can fail goes through here, because an exception
// must not cross Qt's event loop.
void ExecutarComando(QWidget* APai, const std::function<void()>& AComando,
                     const QString& ATitulo = {});

// Conversions between Qt's text and our UTF-8 strings.
inline std::string Utf8(const QString& ATexto) { return ATexto.toStdString(); }
inline QString Texto(const std::string& ATexto) { return QString::fromStdString(ATexto); }

}  // namespace velmarith
