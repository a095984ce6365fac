// Clean: reads the map picture afresh onto a new white map surface and
// empties the point list.
#pragma once

#include <memory>
#include <string>

#include "map_surface.h"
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

// Throws Failure with the error box message. A picture that fails to load
// leaves the holder's surface and the point list as they were; a failure
// after that point leaves the new surface (white) in place and the list as it
// was; success leaves the map on a new surface and an empty list.
void Clean(const std::string& map_path, SurfaceHolder& holder, PointList& points);

}  // namespace vemora
