// What the map reader is measured against: zlib alone (the floor), libpng
// and libspng, each drawing with the same compositing rules onto an RGB
// surface, clipped to the surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include <memory>

struct inflate_state;

namespace bench {

// An RGB surface, 3 bytes a pixel.
struct Rgb8Surface {
  std::uint8_t* rgb = nullptr;
  std::size_t stride = 0;
  int width = 0, height = 0;
};

// Compositing of one decoded 8-bit row onto surface row `dst`, `n` pixels:
// channels 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA. Alpha blends against what the
// surface holds: new = (s * a + d * (255 - a) + 255) / 256.
void CompositeRow(std::uint8_t* dst, const std::uint8_t* src, int channels, int n);

// The floor: reads the file in blocks, walks its chunks, checks every CRC
// and inflates the IDAT stream into a reused buffer whose contents are
// dropped. Returns the number of inflated bytes, or -1 on any failure.
//   kZlib  zlib's inflate and CRC: what no zlib-based reader can beat;
//   kIsal  ISA-L's raw inflate and CRC (the zlib header skipped, the Adler-32
//          not checked): what no reader on ISA-L can beat.
class Floor {
 public:
  enum class Engine { kZlib, kIsal };
  explicit Floor(Engine engine = Engine::kZlib);
  ~Floor();
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;
  long long Run(const char* path);

 private:
  std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* p, std::uint32_t n) const;
  long long Inflate(const std::uint8_t* p, std::uint32_t n, bool* end);

  Engine engine_;
  std::vector<std::uint8_t> in_, out_;
  z_stream z_{};
  std::unique_ptr<inflate_state> isal_;
  std::uint32_t header_left_ = 2;
};

// Decodes `path` with libpng (8-bit output, palette and tRNS expanded,
// 16-bit stripped) row by row and composites it onto `surface`. False with
// `error` set on failure.
bool LibpngDraw(const char* path, const Rgb8Surface& surface, std::string* error);

// The same with libspng (whole-image decoding into a reused buffer, its
// faster path; progressive rows for pictures too large for that).
bool LibspngDraw(const char* path, const Rgb8Surface& surface, std::string* error);

}  // namespace bench
