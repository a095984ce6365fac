// The picture control `Image`: owns the one map surface at a time, shows it
// unscaled from its own top-left corner, sizes itself to it (AutoSize) and
// reports pointer moves and presses over itself in surface pixels.
#pragma once

#include <QWidget>
#include <memory>

#include "core/clean.h"
#include "core/map_surface.h"
#include "core/picture.h"

namespace vemora::app {

// The mouse buttons and modifier keys held, plus the mark that a press is
// the second press of a double click.
struct ShiftState {
  Qt::MouseButtons buttons;
  Qt::KeyboardModifiers modifiers;
  bool double_click = false;
};

class MapImage : public QWidget, public vemora::SurfaceHolder {
  Q_OBJECT

 public:
  static constexpr int kDesignedSize = 105;

  explicit MapImage(QWidget* parent = nullptr);
  ~MapImage() override;

  // Takes `surface` as the picture. With AutoSize the control takes the
  // surface's size; without pixels (nullptr) it keeps its size and shows
  // nothing.
  void SetSurface(std::unique_ptr<vemora::MapSurface> surface) override;

  // The surface shown, or nullptr when there is none.
  const vemora::MapSurface* Surface() const { return picture_.Surface(); }

  // Path drawing on the current surface. When the control never had a
  // picture, it first makes itself a white surface of its current size.
  // Throws Failure when that surface cannot be made.
  void MoveTo(vemora::PixelPos p);
  void LineTo(vemora::PixelPos p);  // and marks the whole control for repainting
  vemora::PixelPos Position() const;

 signals:
  // Pointer moves inside the control, in surface pixels.
  void MouseMove(vemora::app::ShiftState shift, int X, int Y);
  // Left, right and middle presses inside the control (a double click's
  // second press included), in surface pixels.
  void MouseDown(Qt::MouseButton button, vemora::app::ShiftState shift, int X, int Y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void MakeSurfaceForDrawing();
  void FitToPicture();
  bool InsideVisiblePart(const QPoint& p) const;
  void ReportPress(QMouseEvent* event, bool double_click);

  vemora::Picture picture_;
};

}  // namespace vemora::app
