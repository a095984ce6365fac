// The chunk checksum (CRC-32 of ISO 3309, as zlib's crc32()), on the fastest
// implementation the program is built with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemora::png {

// Continues `crc` (0 to start) over n bytes.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n);

}  // namespace vemora::png
