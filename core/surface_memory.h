// Memory for a map surface's pixels, from the system's allocator for large
// blocks. One implementation per system (map_surface_posix.cpp,
// map_surface_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemora {

struct SurfaceMemory {
  std::uint8_t* data = nullptr;  // nullptr: the memory could not be had
  std::size_t bytes = 0;         // what was reserved, at least what was asked for
  bool mapped = false;           // from the page allocator rather than the heap
};

// At least `bytes` bytes, writable; their content is not defined.
SurfaceMemory AllocateSurfaceMemory(std::size_t bytes);
void FreeSurfaceMemory(const SurfaceMemory& memory);

}  // namespace vemora
