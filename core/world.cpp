/*
 * Maps surface pixels to world units and words them, with CoordText formatting every number.
 */
#include "world.h"

#include <charconv>

namespace vemora {

WorldPos PixelToWorld(int X, int Y) {
  // Pixel (0, 0) gives (-3000, 3000); pixel (2999, 2999) gives (2998, -2998).
  return {(X - MapCentre) * WorldScale, (MapCentre - Y) * WorldScale};
}

std::string CoordText(int n) {
  // to_chars is locale-independent: no grouping, "." never replaced.
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;  // an int always fits
  // to_chars writes no terminator, so end marks where the digits stop.
  std::string text(buf, end);
  text += ".0";
  return text;
}

std::string PointLine(WorldPos p) { return CoordText(p.x) + ' ' + CoordText(p.y); }

std::string ReadoutText(WorldPos p) { return "Vemora - [" + PointLine(p) + ']'; }

std::string QuestionText(WorldPos p) {
  return "You clicked at: " + PointLine(p) + " - Add to Point List?";
}

}  // namespace vemora
