/*
 * Computes the CRC-32 with zlib, passing each part's result into the next call.
 */
#include <zlib.h>

#include <limits>

#include "crc.h"

namespace vemora::png {

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  uLong c = crc;
  // With n = 0 the loop is skipped and crc comes back unchanged.
  while (n > 0) {
    const uInt part = n > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max() : static_cast<uInt>(n);
    c = crc32(c, data, part);
    data += part;
    n -= part;
  }
  return static_cast<std::uint32_t>(c);
}

}  // namespace vemora::png
