#include "clean.h"

#include "failure.h"
#include "world.h"

namespace vemora {

LoadedMap LoadMap(const std::string& map_path, png::LoadObserver* observer) {
  // The reader streams straight onto the new surface, so the surface is made
  // first; FinishClean reports the outcome in the order load, create, draw.
  // The surface is made white row by row as the reader draws on it, not
  // first as a whole: every row is written once, while in cache.
  LoadedMap loaded;
  loaded.surface = MapSurface::CreateBlank(MapSurfaceSize, MapSurfaceSize);
  png::Canvas canvas;
  if (loaded.surface) {
    canvas = {loaded.surface->Data(), loaded.surface->Stride(), loaded.surface->Width(), loaded.surface->Height()};
    canvas.blank = true;
  }
  loaded.outcome = png::LoadAndDraw(map_path.c_str(), loaded.surface ? &canvas : nullptr, observer);
  return loaded;
}

bool FinishClean(const std::string& map_path, LoadedMap loaded, SurfaceHolder& holder, PointList& points) {
  const png::Outcome& out = loaded.outcome;
  if (out.load == png::Error::kStopped) return false;
  // A file that opens but cannot be read (a folder named Map.png) fails as
  // one that cannot be opened: the system's text says why.
  if (out.load == png::Error::kCannotOpen || out.load == png::Error::kReadFailed)
    throw Failure(CannotOpenFileMessage(map_path, out.os_error));
  if (out.load != png::Error::kNone) throw Failure(png::Message(out));

  if (!loaded.surface) {
    holder.SetSurface(nullptr);
    throw Failure("Out of system resources");
  }
  if (out.draw != png::Error::kNone) {
    loaded.surface->FillWhite();  // whatever rows were drawn before the failure must not show
    holder.SetSurface(std::move(loaded.surface));
    throw Failure(png::Message(out));
  }
  holder.SetSurface(std::move(loaded.surface));
  points.Clear();
  return true;
}

bool Clean(const std::string& map_path, SurfaceHolder& holder, PointList& points, png::LoadObserver* observer) {
  return FinishClean(map_path, LoadMap(map_path, observer), holder, points);
}

}  // namespace vemora
