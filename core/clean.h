// Clean: reads the map picture afresh onto a new white map surface and
// empties the point list.
#pragma once

#include <memory>
#include <string>

#include "map_surface.h"
#include "png/png_reader.h"
#include "point_list.h"

namespace vemora {

// Whatever shows the surface (the picture control, or a command-line tool).
class SurfaceHolder {
 public:
  virtual ~SurfaceHolder() = default;
  // Takes `surface` as the one surface, dropping the previous one; nullptr
  // leaves the holder without a surface.
  virtual void SetSurface(std::unique_ptr<MapSurface> surface) = 0;
};

inline constexpr const char* MapFileName = "Map.png";

// What a load of the map picture left: the new surface (nullptr when it
// could not be made) and the reader's outcome.
struct LoadedMap {
  std::unique_ptr<MapSurface> surface;
  png::Outcome outcome;
};

// The first half of Clean, which touches nothing but the file and a surface
// of its own, so it may run on any thread: makes a new white surface and
// draws the map picture onto it. `observer` (may be null) follows the load
// and can stop it.
LoadedMap LoadMap(const std::string& map_path, png::LoadObserver* observer = nullptr);

// The second half, where the surface is shown. Throws Failure with the error
// box message. A picture that fails to load leaves the holder's surface and
// the point list as they were; a failure after that point leaves the new
// surface (white) in place and the list as it was; success leaves the map on
// the new surface and an empty list. A load that was stopped changes nothing
// and is no failure: then the result is false.
bool FinishClean(const std::string& map_path, LoadedMap loaded, SurfaceHolder& holder, PointList& points);

// Both halves in one go.
bool Clean(const std::string& map_path, SurfaceHolder& holder, PointList& points,
           png::LoadObserver* observer = nullptr);

}  // namespace vemora
