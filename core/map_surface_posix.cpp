#include <sys/mman.h>

#include <cstdlib>

#include "surface_memory.h"

namespace vemora {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

SurfaceMemory AllocateSurfaceMemory(std::size_t bytes) {
  SurfaceMemory m;
  if (bytes >= kHugePage && bytes <= SIZE_MAX - 2 * kHugePage) {
    // Over-map, then trim to a 2 MB aligned window so the kernel can use huge
    // pages (transparent huge pages are often in madvise-only mode). A large
    // surface's first touch then costs a few faults instead of thousands.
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
      m.data = reinterpret_cast<std::uint8_t*>(aligned);
      m.bytes = rounded;
      m.mapped = true;
      return m;
    }
  }
  m.data = static_cast<std::uint8_t*>(std::malloc(bytes));
  if (m.data) m.bytes = bytes;
  return m;
}

void FreeSurfaceMemory(const SurfaceMemory& m) {
  if (m.mapped) {
    munmap(m.data, m.bytes);
  } else {
    std::free(m.data);
  }
}

}  // namespace vemora
