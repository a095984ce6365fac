#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <limits>

#include "checksum.h"
#include "instructions.h"
#include "isal_vector_state.h"

namespace vemora::png {

#if defined(VEMORA_PNG_ADLER_AVX512)
// In adler32_avx512.cpp, built for AVX-512 VNNI.
std::uint32_t Adler32Avx512(std::uint32_t adler, const std::uint8_t* data, std::size_t n);
#endif

namespace {
// ISA-L counts lengths in 32 bits.
template <class F>
std::uint32_t InParts(std::uint32_t value, const std::uint8_t* data, std::size_t n, F f) {
  while (n > 0) {
    const std::size_t part = n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max() : n;
    value = f(value, data, part);
    data += part;
    n -= part;
  }
  return value;
}
}  // namespace

// ISA-L's reflected CRC-32 folds with carry-less multiplication, several
// times faster than table-driven zlib, and gives the same values; so does
// its vectorised Adler-32.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  crc = InParts(crc, data, n, [](std::uint32_t v, const std::uint8_t* p, std::size_t k) {
    return crc32_gzip_refl(v, p, static_cast<std::uint64_t>(k));
  });
  ClearUpperVectorState();
  return crc;
}

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t n) {
#if defined(VEMORA_PNG_ADLER_AVX512)
  // About twice ISA-L's AVX2 form where the processor has VNNI's byte dot
  // products.
  if (UseAvx512Vnni()) return Adler32Avx512(adler, data, n);
#endif
  adler = InParts(adler, data, n, [](std::uint32_t v, const std::uint8_t* p, std::size_t k) {
    return isal_adler32(v, p, static_cast<std::uint64_t>(k));
  });
  ClearUpperVectorState();
  return adler;
}

}  // namespace vemora::png
