// What the picture control keeps of its picture, whatever draws it on screen:
// the one map surface, or a picture without pixels, and the drawing position.
#pragma once

#include <memory>

#include "core/map_surface.h"

namespace vemora {

class Picture {
 public:
  // Takes `surface` as the picture, dropping the previous one; nullptr is a
  // picture without pixels (the surface could not be made).
  void Set(std::unique_ptr<MapSurface> surface);

  // The surface, or nullptr when there is none.
  const MapSurface* Surface() const { return surface_.get(); }

  // Before drawing: when there never was a picture, makes a white surface of
  // `width` x `height` (the control's current size) and takes it, and says so
  // (true) so the control can fit and repaint itself. Throws
  // Failure("Canvas does not allow drawing") when that surface cannot be made.
  bool MakeSurfaceForDrawing(int width, int height);

  // Path drawing. A picture without pixels takes no trace but keeps its own
  // position; call MakeSurfaceForDrawing first.
  void MoveTo(PixelPos p);
  void LineTo(PixelPos p);
  PixelPos Position() const;

 private:
  std::unique_ptr<MapSurface> surface_;
  bool has_picture_ = false;
  PixelPos empty_position_;
};

}  // namespace vemora
