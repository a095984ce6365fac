// Draws the program's icon at 16, 24, 32 and 48 pixels and writes the PNG
// files kept in app/icons/. Run it again after changing the picture:
//   make-vemora-icons app/icons
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// A square map tile with a grid, the two axes through its centre and a
// picked point marked in red.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const qreal s = size;
  const qreal margin = s / 16.0;
  const QRectF tile(margin, margin, s - 2 * margin, s - 2 * margin);
  const qreal radius = s / 8.0;

  QPainterPath outline;
  outline.addRoundedRect(tile, radius, radius);
  p.fillPath(outline, QColor(0xE8, 0xF1, 0xE4));

  p.save();
  p.setClipPath(outline);
  const int cells = size >= 32 ? 4 : 2;
  p.setPen(QPen(QColor(0x9F, 0xC2, 0x9A), qMax(1.0, s / 48.0)));
  for (int i = 1; i < cells; ++i) {
    const qreal t = tile.left() + tile.width() * i / cells;
    if (i * 2 == cells) continue;  // the axis goes there
    p.drawLine(QPointF(t, tile.top()), QPointF(t, tile.bottom()));
    const qreal u = tile.top() + tile.height() * i / cells;
    p.drawLine(QPointF(tile.left(), u), QPointF(tile.right(), u));
  }
  p.setPen(QPen(QColor(0x2B, 0x4A, 0x6F), qMax(1.0, s / 24.0)));
  const QPointF c = tile.center();
  p.drawLine(QPointF(c.x(), tile.top()), QPointF(c.x(), tile.bottom()));
  p.drawLine(QPointF(tile.left(), c.y()), QPointF(tile.right(), c.y()));
  p.restore();

  p.setPen(QPen(QColor(0x2B, 0x4A, 0x6F), qMax(1.0, s / 32.0)));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(tile, radius, radius);

  const QPointF pin(tile.left() + tile.width() * 0.72, tile.top() + tile.height() * 0.28);
  const qreal r = qMax(1.5, s / 9.0);
  p.setPen(QPen(Qt::white, qMax(1.0, s / 40.0)));
  p.setBrush(QColor(0xD2, 0x2B, 0x2B));
  p.drawEllipse(pin, r, r);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  for (int size : {16, 24, 32, 48}) {
    const QString path = QStringLiteral("%1/vemora-%2.png").arg(folder).arg(size);
    if (!DrawIcon(size).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
