#include "clean.h"

#include "failure.h"
#include "png/png_reader.h"
#include "world.h"

namespace vemora {

void Clean(const std::string& map_path, SurfaceHolder& holder, PointList& points) {
  // The reader streams straight onto the new surface, so the surface is made
  // first; the outcome is reported in the order load, create, draw all the same.
  std::unique_ptr<MapSurface> surface = MapSurface::Create(MapSurfaceSize, MapSurfaceSize);
  png::Canvas canvas;
  if (surface) canvas = {surface->Data(), surface->Stride(), surface->Width(), surface->Height()};
  const png::Outcome out = png::LoadAndDraw(map_path.c_str(), surface ? &canvas : nullptr);

  // A file that opens but cannot be read (a folder named Map.png) fails as
  // one that cannot be opened: the system's text says why.
  if (out.load == png::Error::kCannotOpen || out.load == png::Error::kReadFailed)
    throw Failure(CannotOpenFileMessage(map_path, out.os_error));
  if (out.load != png::Error::kNone) throw Failure(png::Message(out));

  if (!surface) {
    holder.SetSurface(nullptr);
    throw Failure("Out of system resources");
  }
  if (out.draw != png::Error::kNone) {
    surface->FillWhite();  // whatever rows were drawn before the failure must not show
    holder.SetSurface(std::move(surface));
    throw Failure(png::Message(out));
  }
  holder.SetSurface(std::move(surface));
  points.Clear();
}

}  // namespace vemora
