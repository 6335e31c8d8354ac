#pragma once
// The file and folder choosers of the task editors. Each is a modal dialog
// made for one use; an empty result means it was cancelled.

#include <QString>
#include <QStringList>

class QWidget;

namespace velmarith {

// The folder chooser titled "Selecione o diretório", with no preset folder.
QString EscolherDiretorio(QWidget* APai);

// Files to back up: several at once, no type filter, in the dialog's order.
QStringList EscolherArquivos(QWidget* APai);

// One existing file titled ATitulo (keys, known-hosts and certificate
// files); hidden files are shown, as those often are.
QString EscolherArquivo(QWidget* APai, const QString& ATitulo);

// The program or script of an event. The choices "(*.bat)", "(*.exe)" and
// "(*.cmd)" (the first selected) are followed by one for what Linux runs:
// scripts and programs, which usually have no extension.
QString EscolherExecutavel(QWidget* APai);

}  // namespace velmarith
