// The checksums of a PNG file: the chunks' CRC-32 (ISO 3309, as zlib's
// crc32()) and the image data's Adler-32 (as zlib's adler32()), on the
// fastest implementation the program is built with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemora::png {

// Continues `crc` (0 to start) over n bytes.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n);

// Continues `adler` (1 to start) over n bytes.
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t n);

}  // namespace vemora::png
