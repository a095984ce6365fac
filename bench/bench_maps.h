// Generated benchmark maps: map-like pictures (flat terrain bands, contour
// lines, roads, label blocks, noisy forest and rock) in the formats a map
// picture comes in. They are made once into a cache folder and reused.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct MapSpec {
  std::string name;  // short name used in benchmark names and the file name
  int size;          // width (and height, unless `height` says otherwise)
  int colour_type;   // 0 grey, 2 RGB, 3 palette, 6 RGBA
  int bit_depth;
  bool adam7;
  // Huge pictures are not maps but one row repeated, written in seconds by
  // repeating that row's fully flushed deflate output:
  //   zero: every byte 0 (so its Adler-32 is known without reading 34 GB);
  //   pattern: every pixel the same colour, RGBA 16-bit.
  enum class Kind { kMap, kZero, kPattern } kind = Kind::kMap;
  int height = 0;  // 0: `size`
  int Height() const { return height ? height : size; }
  bool Huge() const { return kind != Kind::kMap; }
};

// The colour of every pixel of a Kind::kPattern picture, as drawn.
inline constexpr unsigned char kPatternRgb[3] = {0x12, 0x56, 0x9a};

const std::vector<MapSpec>& Maps();

// Path of the map's file in `dir` (the name carries the generator's version,
// so a changed generator never reuses stale files).
std::string MapPath(const std::string& dir, const MapSpec& m);

// Makes every missing map in `dir` (created if needed); reports progress on
// standard error. False when a file cannot be written.
bool EnsureMaps(const std::string& dir);

}  // namespace bench
