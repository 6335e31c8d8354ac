#include "EstadoJanela.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QVariantMap>

namespace velmarith {

namespace {

const QString GEOMETRIA = QStringLiteral("janela/geometria");
const QString DIVISOR = QStringLiteral("janela/divisor");
const QString COLUNAS = QStringLiteral("janela/colunas_tarefas");

// The widths are kept by column title, not by position, so a version that
// adds or moves a column still gives each old one its width back. Only the
// columns the user sizes are kept: the last one fills what is left, and
// columns sized by their contents size themselves.
bool ColunaDoUsuario(const QHeaderView& ACabecalho, int AColuna) {
  return AColuna < ACabecalho.count() - 1 &&
         ACabecalho.sectionResizeMode(AColuna) == QHeaderView::Interactive;
}

QString Titulo(const QHeaderView& ACabecalho, int AColuna) {
  return ACabecalho.model()->headerData(AColuna, Qt::Horizontal).toString();
}

}  // namespace

QString ArquivoEstadoJanela() {
  // Read on every call: the folder follows XDG_CONFIG_HOME as it is now.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/velmarith-backup/Painel_Copias.conf");
}

void SalvarEstadoJanela(const TPartesJanela& APartes) {
  QSettings estado(ArquivoEstadoJanela(), QSettings::IniFormat);
  estado.setValue(GEOMETRIA, APartes.Janela->saveGeometry());
  estado.setValue(DIVISOR, APartes.Divisor->saveState());
  QVariantMap larguras;
  for (int coluna = 0; coluna < APartes.Colunas->count(); ++coluna)
    if (ColunaDoUsuario(*APartes.Colunas, coluna))
      larguras.insert(Titulo(*APartes.Colunas, coluna), APartes.Colunas->sectionSize(coluna));
  estado.setValue(COLUNAS, larguras);
}

bool RestaurarEstadoJanela(const TPartesJanela& APartes) {
  const QSettings estado(ArquivoEstadoJanela(), QSettings::IniFormat);
  // Qt checks the saved geometry against the screens of now: a window whose
  // screen is gone, or whose title bar would lie outside the screen, is
  // moved and shrunk into it; a geometry from a very different screen width
  // (another scale factor) is refused.
  const bool restaurada = APartes.Janela->restoreGeometry(estado.value(GEOMETRIA).toByteArray());
  APartes.Divisor->restoreState(estado.value(DIVISOR).toByteArray());
  const QVariantMap larguras = estado.value(COLUNAS).toMap();
  for (int coluna = 0; coluna < APartes.Colunas->count(); ++coluna) {
    const QVariant largura = larguras.value(Titulo(*APartes.Colunas, coluna));
    if (ColunaDoUsuario(*APartes.Colunas, coluna) && largura.toInt() > 0)
      APartes.Colunas->resizeSection(coluna, largura.toInt());
  }
  return restaurada;
}

}  // namespace velmarith
