/*
 * Draws the panel's toolbar icons from vector paths in a 32-unit grid and builds the application
 * icon from a bundled SVG. Icone prefers icons from the desktop theme, using the drawn picture as
 * the last fallback. Figura renders one size by scaling a painter, and IconeDesenhado stacks all
 * the sizes in TAMANHOS into one QIcon.
 */
#include "Icones.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <QSvgRenderer>
#include <functional>

// The program's own resources live in a static library; they are linked in
// only when something registers them, which must be done outside any
// namespace.
static void IniciarRecursosPainel() { Q_INIT_RESOURCE(Painel_Copias); }

namespace velmarith {

namespace {

// Figura divides each pixel size by this value. For example, 48 pixels gives a scale of 1.5.
constexpr int GRADE = 32;  // the drawings below are made in this grid

// A sheet with its top-right corner folded, between (20,2) and (26,8), and four text lines at y
// 13, 17, 21 and 25. The badges drawn next sit over its lower-right quarter.
void Pagina(QPainter& P) {
  QPainterPath folha;
  folha.moveTo(6, 2);
  folha.lineTo(20, 2);
  folha.lineTo(26, 8);
  folha.lineTo(26, 30);
  folha.lineTo(6, 30);
  folha.closeSubpath();
  P.setPen(QPen(QColor(110, 120, 135), 1.2));
  P.setBrush(QColor(250, 251, 253));
  P.drawPath(folha);
  P.drawLine(QPointF(20, 2), QPointF(20, 8));
  P.drawLine(QPointF(20, 8), QPointF(26, 8));
  P.setPen(QPen(QColor(180, 190, 205), 1.5));
  for (int y = 13; y <= 25; y += 4) P.drawLine(10, y, 22, y);
}

void Mais(QPainter& P) {
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(46, 139, 87));
  // The disc spans 15..31, and the plus is centred at (23,23), the disc's centre.
  P.drawEllipse(QRectF(15, 15, 16, 16));
  P.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(23, 18.5), QPointF(23, 27.5));
  P.drawLine(QPointF(18.5, 23), QPointF(27.5, 23));
}

void Lapis(QPainter& P) {
  P.save();
  // Drawn around (22,20) and turned 45 degrees; save and restore keep the transform from leaking
  // into later drawing.
  P.translate(22, 20);
  P.rotate(45);
  P.setPen(QPen(QColor(60, 70, 90), 1));
  P.setBrush(QColor(240, 180, 40));
  P.drawRect(QRectF(-3, -12, 6, 18));
  P.setBrush(QColor(230, 200, 160));
  QPolygonF ponta;
  ponta << QPointF(-3, 6) << QPointF(3, 6) << QPointF(0, 11);
  P.drawPolygon(ponta);
  P.setBrush(QColor(220, 110, 110));
  P.drawRect(QRectF(-3, -14, 6, 3));
  P.restore();
}

void Xis(QPainter& P, const QRectF& ARetangulo) {
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(200, 50, 50));
  P.drawEllipse(ARetangulo);
  // Insets by 30% on each side, so the cross keeps the same proportion at both rectangle sizes
  // used.
  const QRectF dentro = ARetangulo.adjusted(ARetangulo.width() * 0.3, ARetangulo.height() * 0.3,
                                            -ARetangulo.width() * 0.3, -ARetangulo.height() * 0.3);
  // The pen scales with the disc: 16 units wide gives about 2.3.
  P.setPen(QPen(Qt::white, ARetangulo.width() / 7.0, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(dentro.topLeft(), dentro.bottomRight());
  P.drawLine(dentro.topRight(), dentro.bottomLeft());
}

void Engrenagem(QPainter& P) {
  // The transform is left changed, which is harmless because nothing is drawn after it on this
  // painter.
  P.translate(16, 16);
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(90, 105, 125));
  for (int dente = 0; dente < 8; ++dente) {
    P.drawRoundedRect(QRectF(-3, -15, 6, 8), 1.5, 1.5);
    // Eight teeth of 45 degrees each make a full turn.
    P.rotate(45);
  }
  P.drawEllipse(QPointF(0, 0), 10.5, 10.5);
  P.setBrush(QColor(235, 238, 242));
  P.drawEllipse(QPointF(0, 0), 4.5, 4.5);
}

void Tocar(QPainter& P) {
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(46, 139, 87));
  P.drawEllipse(QRectF(3, 3, 26, 26));
  QPainterPath seta;
  seta.moveTo(12.5, 9.5);
  seta.lineTo(23, 16);
  seta.lineTo(12.5, 22.5);
  seta.closeSubpath();
  P.setBrush(Qt::white);
  P.drawPath(seta);
}

// The picture in a 32 by 32 grid; the painter is scaled to the size asked.
void Desenhar(QPainter& P, TIcone AIcone) {
  switch (AIcone) {
    case TIcone::NovaTarefa:
      Pagina(P);
      Mais(P);
      break;
    case TIcone::Editar:
      Pagina(P);
      Lapis(P);
      break;
    case TIcone::Remover:
      Pagina(P);
      Xis(P, QRectF(15, 15, 16, 16));
      break;
    case TIcone::Opcoes:
      Engrenagem(P);
      break;
    case TIcone::ExcluirLinha:
      Xis(P, QRectF(4, 4, 24, 24));
      break;
    case TIcone::Executar:
      Tocar(P);
      break;
  }
}

// The names of the freedesktop icon naming rules, in order of preference.
QStringList NomesTema(TIcone AIcone) {
  switch (AIcone) {
    case TIcone::NovaTarefa:
      return {QStringLiteral("document-new")};
    case TIcone::Editar:
      return {QStringLiteral("document-edit"), QStringLiteral("document-properties")};
    case TIcone::Remover:
      return {QStringLiteral("edit-delete")};
    case TIcone::Opcoes:
      return {QStringLiteral("preferences-system")};
    case TIcone::ExcluirLinha:
      return {QStringLiteral("list-remove")};
    case TIcone::Executar:
      return {QStringLiteral("media-playback-start")};
  }
  // Reached only for a value outside the enum; no theme name is tried then.
  return {};
}

// Sizes the icon holds, in device pixels: the small and large buttons at 1x,
// 1.5x and 2x. A size in between is a sharper reduction of the next larger.
constexpr int TAMANHOS[] = {16, 22, 24, 32, 48, 64, 96, 128};

QPixmap Figura(int ATamanho, const std::function<void(QPainter&)>& APintar, int AGrade) {
  QPixmap figura(ATamanho, ATamanho);
  figura.fill(Qt::transparent);
  QPainter p(&figura);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Scaled so that a 32-unit drawing fills the pixmap at any size.
  p.scale(ATamanho / static_cast<qreal>(AGrade), ATamanho / static_cast<qreal>(AGrade));
  APintar(p);
  return figura;
}

}  // namespace

QIcon IconeDesenhado(TIcone AIcone) {
  QIcon icone;
  for (const int tamanho : TAMANHOS)
    icone.addPixmap(Figura(
        tamanho, [AIcone](QPainter& P) { Desenhar(P, AIcone); }, GRADE));
  return icone;
}

QIcon Icone(TIcone AIcone) {
  QIcon icone = IconeDesenhado(AIcone);
  const QStringList nomes = NomesTema(AIcone);
  // Walks the names from last to first, nesting each as the fallback of the one before. The first
  // name found in the theme wins, and the drawn icon is used only when no name is found.
  for (auto nome = nomes.rbegin(); nome != nomes.rend(); ++nome)
    icone = QIcon::fromTheme(*nome, icone);
  return icone;
}

QIcon IconeAplicacao() {
  // Must run before the SVG is opened, or the resource path is not found.
  IniciarRecursosPainel();
  QSvgRenderer desenho(QStringLiteral(":/velmarith/velmarith-backup.svg"));
  QIcon icone;
  for (const int tamanho : {16, 22, 24, 32, 48, 64, 128, 256})
    icone.addPixmap(Figura(
        tamanho, [&desenho](QPainter& P) { desenho.render(&P, QRectF(0, 0, 64, 64)); }, 64));
  // An icon installed in the desktop theme takes precedence over the bundled drawing.
  return QIcon::fromTheme(QStringLiteral("velmarith-backup"), icone);
}

}  // namespace velmarith
