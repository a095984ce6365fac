#include "map_surface.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

namespace vemora {

namespace {

// The memory of the last surface dropped, kept for the next surface that
// needs as much. Clean makes its new surface while the old one is still
// shown and drops the old one after; the next Clean then takes memory that
// is already in place, rather than fresh pages the system must first clear.
// Surfaces are made on the loading thread and dropped on the window thread.
class Spare {
 public:
  ~Spare() {
    if (memory_.data) FreeSurfaceMemory(memory_);
  }
  SurfaceMemory Take(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!memory_.data || memory_.bytes < bytes || memory_.bytes > bytes + bytes / 8) return {};
    return std::exchange(memory_, SurfaceMemory{});
  }
  void Give(const SurfaceMemory& memory) {
    SurfaceMemory older;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      older = std::exchange(memory_, memory);
    }
    if (older.data) FreeSurfaceMemory(older);
  }

 private:
  std::mutex mutex_;
  SurfaceMemory memory_;
};

Spare& TheSpare() {
  static Spare spare;
  return spare;
}

}  // namespace

std::unique_ptr<MapSurface> MapSurface::Create(int width, int height) {
  std::unique_ptr<MapSurface> s = CreateBlank(width, height);
  if (s) s->FillWhite();
  return s;
}

std::unique_ptr<MapSurface> MapSurface::CreateBlank(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  const std::size_t stride = (row + 3) & ~std::size_t{3};
  if (static_cast<std::size_t>(height) > std::numeric_limits<std::size_t>::max() / stride)
    return nullptr;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);

  std::unique_ptr<MapSurface> s(new (std::nothrow) MapSurface);
  if (!s) return nullptr;
  s->width_ = width;
  s->height_ = height;
  s->stride_ = stride;

  s->memory_ = TheSpare().Take(bytes);
  if (!s->memory_.data) s->memory_ = AllocateSurfaceMemory(bytes);
  if (!s->memory_.data) return nullptr;
  s->data_ = s->memory_.data;
  return s;
}

MapSurface::~MapSurface() { TheSpare().Give(memory_); }

Rgb MapSurface::Pixel(int x, int y) const {
  const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
  return {p[0], p[1], p[2]};
}

void MapSurface::SetPixel(int x, int y, Rgb c) {
  std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void MapSurface::FillWhite() { std::memset(data_, 0xFF, stride_ * static_cast<std::size_t>(height_)); }

void MapSurface::LineTo(PixelPos to) {
  // Bresenham from the drawing position; the end pixel is left for the next
  // segment, so a path's corners are painted once. Pixels off the surface are
  // skipped (a line may start or end outside it).
  int x = pos_.x, y = pos_.y;
  const int dx = std::abs(to.x - x), dy = -std::abs(to.y - y);
  const int sx = x < to.x ? 1 : -1, sy = y < to.y ? 1 : -1;
  int err = dx + dy;
  while (x != to.x || y != to.y) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) SetPixel(x, y, Rgb{0, 0, 0});
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  pos_ = to;
}

}  // namespace vemora
