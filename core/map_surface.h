// The map surface: an opaque RGB bitmap (3 bytes a pixel, rows 4-byte
// aligned so a toolkit image can wrap the memory as it is), white when made,
// with the drawing position used by path drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "surface_memory.h"

namespace vemora {

struct PixelPos {
  int x = 0;
  int y = 0;
  friend bool operator==(const PixelPos&, const PixelPos&) = default;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class MapSurface {
 public:
  // A white surface, or nullptr when the memory cannot be had. The memory
  // comes from the system's allocator for large blocks (surface_memory.h).
  static std::unique_ptr<MapSurface> Create(int width, int height);
  // The same without making it white: its pixels are undefined until the
  // caller sets every one (the map reader's blank canvas does).
  static std::unique_ptr<MapSurface> CreateBlank(int width, int height);
  ~MapSurface();
  MapSurface(const MapSurface&) = delete;
  MapSurface& operator=(const MapSurface&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t Stride() const { return stride_; }
  std::uint8_t* Data() { return data_; }
  const std::uint8_t* Data() const { return data_; }
  std::uint8_t* Row(int y) { return data_ + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* Row(int y) const { return data_ + static_cast<std::size_t>(y) * stride_; }

  Rgb Pixel(int x, int y) const;
  void SetPixel(int x, int y, Rgb c);
  void FillWhite();

  // The drawing position: where the next line starts; (0, 0) on a new surface.
  PixelPos Position() const { return pos_; }
  void MoveTo(PixelPos p) { pos_ = p; }
  // A black one-pixel line from the drawing position to p, its start pixel
  // painted and p itself not; p becomes the drawing position.
  void LineTo(PixelPos p);

 private:
  MapSurface() = default;
  int width_ = 0, height_ = 0;
  std::size_t stride_ = 0;
  std::uint8_t* data_ = nullptr;
  SurfaceMemory memory_;
  PixelPos pos_;
};

}  // namespace vemora
