/*
 * Computes both checksums with zlib, feeding each buffer through one shared loop that carries the
 * running value from part to part.
 */
#include <zlib.h>

#include <limits>

#include "checksum.h"

namespace vemora::png {

namespace {
// zlib counts lengths in uInt.
template <class F>
std::uint32_t InParts(std::uint32_t value, const std::uint8_t* data, std::size_t n, F f) {
  uLong v = value;
  while (n > 0) {
    // With a 32-bit uInt, n = 4294967301 goes as 4294967295 bytes and then 6; a bare cast would
    // pass only 5.
    const uInt part = n > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max() : static_cast<uInt>(n);
    v = f(v, data, part);
    data += part;
    n -= part;
  }
  return static_cast<std::uint32_t>(v);
}
}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  return InParts(crc, data, n, [](uLong v, const Bytef* p, uInt k) { return crc32(v, p, k); });
}

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t n) {
  return InParts(adler, data, n, [](uLong v, const Bytef* p, uInt k) { return adler32(v, p, k); });
}

}  // namespace vemora::png
