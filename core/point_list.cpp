/*
 * Builds the joined text afresh on each call and caches nothing.
 */
#include "point_list.h"

namespace vemora {

std::string PointList::Text() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace vemora
