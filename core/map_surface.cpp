#include "map_surface.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace vemora {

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

  s->memory_ = AllocateSurfaceMemory(bytes);
  if (!s->memory_.data) return nullptr;
  s->data_ = s->memory_.data;
  return s;
}

MapSurface::~MapSurface() { FreeSurfaceMemory(memory_); }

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
