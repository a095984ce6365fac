#include <windows.h>

#include "surface_memory.h"

namespace vemora {

// Committed at once, so a surface that cannot be had fails here rather than
// at its first touch. The system hands the pages out zero-filled.
SurfaceMemory AllocateSurfaceMemory(std::size_t bytes) {
  SurfaceMemory m;
  if (bytes == 0) return m;
  void* p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!p) return m;
  m.data = static_cast<std::uint8_t*>(p);
  m.bytes = bytes;
  m.mapped = true;
  return m;
}

void FreeSurfaceMemory(const SurfaceMemory& m) {
  if (m.data) VirtualFree(m.data, 0, MEM_RELEASE);
}

}  // namespace vemora
