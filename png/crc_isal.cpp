#include <isa-l/crc.h>

#include <limits>

#include "crc.h"

namespace vemora::png {

// ISA-L's reflected CRC-32 folds with carry-less multiplication, several
// times faster than table-driven zlib, and gives the same values.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const std::size_t part = n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max() : n;
    crc = crc32_gzip_refl(crc, data, part);
    data += part;
    n -= part;
  }
  return crc;
}

}  // namespace vemora::png
