#include "map_surface.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace vemora {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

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

  if (bytes >= kHugePage) {
    // Over-map, then trim to a 2 MB aligned window so the kernel can use huge
    // pages (transparent huge pages are often in madvise-only mode).
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    const std::size_t span = rounded + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      auto base = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t aligned = (base + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
      if (aligned > base) munmap(raw, aligned - base);
      const std::uintptr_t end = base + span, keep_end = aligned + rounded;
      if (end > keep_end) munmap(reinterpret_cast<void*>(keep_end), end - keep_end);
      madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);  // quietly ignored if unsupported
      s->data_ = reinterpret_cast<std::uint8_t*>(aligned);
      s->bytes_ = rounded;
      s->mapped_ = true;
    }
  }
  if (!s->data_) {
    s->data_ = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (!s->data_) return nullptr;
    s->bytes_ = bytes;
  }
  return s;
}

MapSurface::~MapSurface() {
  if (mapped_) {
    munmap(data_, bytes_);
  } else {
    std::free(data_);
  }
}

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
