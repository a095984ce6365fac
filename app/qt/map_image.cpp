#include "map_image.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace vemora::app {

MapImage::MapImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Image"));
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  resize(kDesignedSize, kDesignedSize);
}

MapImage::~MapImage() = default;

void MapImage::SetSurface(std::unique_ptr<vemora::MapSurface> surface) {
  picture_.Set(std::move(surface));
  FitToPicture();
}

void MapImage::FitToPicture() {
  const vemora::MapSurface* surface = picture_.Surface();
  // The surface covers the whole control: nothing beneath needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent, surface != nullptr);
  if (surface && surface->Width() > 0 && surface->Height() > 0)
    resize(surface->Width(), surface->Height());
  update();
}

void MapImage::MakeSurfaceForDrawing() {
  if (picture_.MakeSurfaceForDrawing(width(), height())) FitToPicture();
}

void MapImage::MoveTo(vemora::PixelPos p) {
  MakeSurfaceForDrawing();
  picture_.MoveTo(p);
}

void MapImage::LineTo(vemora::PixelPos p) {
  MakeSurfaceForDrawing();
  picture_.LineTo(p);
  update();
}

vemora::PixelPos MapImage::Position() const { return picture_.Position(); }

void MapImage::paintEvent(QPaintEvent* event) {
  const vemora::MapSurface* surface = picture_.Surface();
  if (!surface) return;  // the scroll box's own colour shows through
  const QRect dirty = event->rect() & QRect(0, 0, surface->Width(), surface->Height());
  if (dirty.isEmpty()) return;
  // Wrap just the dirty part of the surface memory; nothing is copied here.
  const QImage part(surface->Row(dirty.y()) + static_cast<std::size_t>(dirty.x()) * 3,
                    dirty.width(), dirty.height(), static_cast<qsizetype>(surface->Stride()),
                    QImage::Format_RGB888);
  QPainter painter(this);
  painter.drawImage(dirty.topLeft(), part);
}

bool MapImage::InsideVisiblePart(const QPoint& p) const {
  if (!rect().contains(p)) return false;
  // While a button is held the pointer is grabbed and moves may arrive from
  // outside the scroll box's visible area; those are not over the map.
  const QWidget* viewport = parentWidget();
  return !viewport || viewport->rect().contains(mapToParent(p));
}

void MapImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (InsideVisiblePart(p))
    emit MouseMove(ShiftState{event->buttons(), event->modifiers(), false}, p.x(), p.y());
}

void MapImage::ReportPress(QMouseEvent* event, bool double_click) {
  const Qt::MouseButton button = event->button();
  if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) return;
  const QPoint p = event->position().toPoint();
  if (!InsideVisiblePart(p)) return;
  emit MouseDown(button, ShiftState{event->buttons(), event->modifiers(), double_click}, p.x(),
                 p.y());
}

void MapImage::mousePressEvent(QMouseEvent* event) { ReportPress(event, false); }

// Qt sends the second press of a double click as this event instead of a
// press; it is a press all the same.
void MapImage::mouseDoubleClickEvent(QMouseEvent* event) { ReportPress(event, true); }

}  // namespace vemora::app
