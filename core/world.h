// The world frame: how a surface pixel maps to world units, and the texts
// that show world positions to the user.
#pragma once

#include <string>

namespace vemora {

inline constexpr int MapSurfaceSize = 3000;  // side of the square map surface, in pixels
inline constexpr int MapCentre = 1500;       // pixel coordinate of the world origin
inline constexpr int WorldScale = 2;         // world units per surface pixel

struct WorldPos {
  int x = 0;
  int y = 0;
  friend bool operator==(const WorldPos&, const WorldPos&) = default;
};

// World y grows upward while pixel rows count downward.
WorldPos PixelToWorld(int X, int Y);

// Decimal text of n followed by ".0"; never depends on the locale.
std::string CoordText(int n);

// "Vemora - [x.0 y.0]": the caption while the pointer is over the map.
std::string ReadoutText(WorldPos p);

// "x.0 y.0": one line of the point list.
std::string PointLine(WorldPos p);

// The question asked before a pressed position joins the point list.
std::string QuestionText(WorldPos p);

}  // namespace vemora
