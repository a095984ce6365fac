/*
 * Forwards pen moves and lines to the held surface, or without one just records where the pen
 * would be.
 */
#include "picture.h"

#include "core/failure.h"

namespace vemora {

void Picture::Set(std::unique_ptr<MapSurface> surface) {
  surface_ = std::move(surface);
  // True even for a null surface, so MakeSurfaceForDrawing then returns false and creates nothing.
  has_picture_ = true;
  empty_position_ = {};
}

bool Picture::MakeSurfaceForDrawing(int width, int height) {
  if (has_picture_) return false;
  std::unique_ptr<MapSurface> surface = MapSurface::Create(width, height);
  if (!surface) throw Failure("Canvas does not allow drawing");
  Set(std::move(surface));
  return true;
}

void Picture::MoveTo(PixelPos p) {
  if (surface_) {
    surface_->MoveTo(p);
  } else {
    empty_position_ = p;
  }
}

void Picture::LineTo(PixelPos p) {
  if (surface_) {
    surface_->LineTo(p);
  } else {
    // The pen still ends at p, as after a drawn line.
    empty_position_ = p;
  }
}

PixelPos Picture::Position() const { return surface_ ? surface_->Position() : empty_position_; }

}  // namespace vemora
