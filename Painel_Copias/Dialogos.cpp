#include "Dialogos.h"

#include <QFileDialog>

namespace velmarith {

namespace {

// What the dialog handed over when it was accepted, in its order (asking
// again after it closed may see the list re-sorted under the selection).
QStringList Escolher(QFileDialog& ADialogo) {
  QStringList escolhidos;
  QObject::connect(&ADialogo, &QFileDialog::filesSelected,
                   [&escolhidos](const QStringList& AArquivos) { escolhidos = AArquivos; });
  if (ADialogo.exec() != QDialog::Accepted) return {};
  return escolhidos;
}

}  // namespace

QString EscolherDiretorio(QWidget* APai) {
  QFileDialog dialogo(APai, QStringLiteral("Selecione o diretório"));
  dialogo.setFileMode(QFileDialog::Directory);
  dialogo.setOption(QFileDialog::ShowDirsOnly, true);
  return Escolher(dialogo).value(0);
}

QStringList EscolherArquivos(QWidget* APai) {
  QFileDialog dialogo(APai);
  dialogo.setFileMode(QFileDialog::ExistingFiles);
  return Escolher(dialogo);
}

QString EscolherArquivo(QWidget* APai, const QString& ATitulo) {
  QFileDialog dialogo(APai, ATitulo);
  dialogo.setFileMode(QFileDialog::ExistingFile);
  dialogo.setFilter(dialogo.filter() | QDir::Hidden);
  return Escolher(dialogo).value(0);
}

QString EscolherExecutavel(QWidget* APai) {
  QFileDialog dialogo(APai);
  dialogo.setFileMode(QFileDialog::ExistingFile);
  // Qt drops the one-blank descriptions and shows the patterns alone.
  dialogo.setNameFilters({QStringLiteral("(*.bat)"), QStringLiteral("(*.exe)"),
                          QStringLiteral("(*.cmd)"), QStringLiteral("Programas e scripts (*)")});
  dialogo.selectNameFilter(QStringLiteral("(*.bat)"));
  return Escolher(dialogo).value(0);
}

}  // namespace velmarith
