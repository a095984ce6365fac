// Small helpers shared by the reader's tests: canvases and pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png/png_reader.h"
#include "pngwrite/png_write.h"

namespace vemora::png::test {

using pngwrite::Bytes;

// An RGB canvas that owns its pixels, white unless told otherwise.
struct TestCanvas {
  TestCanvas(int w, int h, std::uint8_t fill = 255)
      : pixels(static_cast<std::size_t>(w) * h * 3, fill) {
    canvas.rgb = pixels.data();
    canvas.stride = static_cast<std::size_t>(w) * 3;
    canvas.width = w;
    canvas.height = h;
  }
  const std::uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * canvas.width + x) * 3; }
  std::vector<std::uint8_t> pixels;
  Canvas canvas;
};

inline Outcome Draw(const Bytes& file, TestCanvas& c) { return LoadAndDrawMemory(file.data(), file.size(), &c.canvas); }
inline Outcome Check(const Bytes& file) { return LoadAndDrawMemory(file.data(), file.size(), nullptr); }

// Rows of a picture whose every byte is a fixed function of its position,
// so any misplaced byte shows.
std::vector<Bytes> PatternRows(const pngwrite::Header& h);

// A whole valid file with the given header and pattern rows.
Bytes PatternFile(const pngwrite::Header& h, const pngwrite::Extras& extras = {}, int filter = 5);

std::string DataDir();
Bytes ReadFileBytes(const std::string& path);

}  // namespace vemora::png::test
