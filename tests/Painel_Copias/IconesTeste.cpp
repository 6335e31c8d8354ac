// Every large button of the main window's strip shows a picture made for the
// screen's scale: at 100 % and at 200 % the picture has the button's icon
// size in device pixels (not a small one stretched) and is drawn, also on a
// desktop without any icon theme, where the program's own drawings stand in.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QTabWidget>
#include <QToolButton>

#include "Apoio/PastaTemporaria.h"
#include "ApoioQt.h"
#include "untMain.h"

namespace velmarith {
namespace {

// The share of the picture that is not transparent.
double Pintado(const QImage& AFigura) {
  qsizetype pintados = 0;
  for (int y = 0; y < AFigura.height(); ++y)
    for (int x = 0; x < AFigura.width(); ++x) pintados += qAlpha(AFigura.pixel(x, y)) > 0;
  return static_cast<double>(pintados) / static_cast<double>(AFigura.width() * AFigura.height());
}

TEST(Icones, TodoBotaoDaFaixaTemImagemNitidaEmUmaEDuasVezesAEscala) {
  testes::TPastaTemporaria semTemas, pasta;
  QIcon::setThemeSearchPaths({QString::fromStdString(semTemas.Caminho())});
  QIcon::setFallbackSearchPaths({});
  TfrmMain janela(pasta.Caminho());
  QList<QToolButton*> botoes;
  for (int aba = 0; aba < janela.Menu->count(); ++aba)
    botoes += janela.Menu->widget(aba)->findChildren<QToolButton*>();
  ASSERT_GE(botoes.size(), 4);
  for (QToolButton* botao : botoes) {
    for (const qreal escala : {1.0, 2.0}) {
      SCOPED_TRACE(botao->text().toStdString() + " at " + std::to_string(escala));
      const QPixmap figura = botao->icon().pixmap(botao->iconSize(), escala);
      EXPECT_EQ(figura.size(), botao->iconSize() * escala);
      EXPECT_GT(Pintado(figura.toImage()), 0.2);
    }
  }
}

}  // namespace
}  // namespace velmarith
