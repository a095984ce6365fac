// The Adler-32 in 64-byte blocks, built for AVX-512 BW and VNNI;
// checksum_isal.cpp calls it only where the processor has them. A block adds
// its bytes to the first sum (a sum of absolute differences with zero), and to
// the second sum 64 times the first sum before it plus each byte weighted by
// how many of the block's bytes it comes before, from 64 down to 1 (one
// dot-product instruction).

// GCC 12's AVX-512 intrinsics fill their unused operand with a deliberately
// uninitialised value, and then warn about it wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vemora::png {

namespace {
constexpr std::uint32_t kBase = 65521;
// zlib's bound: this many bytes after a reduction keep both sums below 2^32.
constexpr std::size_t kMaxRun = 5552;

// The sum of the sixteen 32-bit lanes, in unsigned arithmetic (the
// intrinsic that does this adds them as signed, which overflows).
std::uint32_t SumLanes(__m512i v) {
  alignas(64) std::uint32_t lanes[16];
  _mm512_store_si512(lanes, v);
  std::uint32_t sum = 0;
  for (const std::uint32_t lane : lanes) sum += lane;
  return sum;
}
}  // namespace

std::uint32_t Adler32Avx512(std::uint32_t adler, const std::uint8_t* data, std::size_t n) {
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  const __m512i weights = _mm512_set_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                          41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
                                          60, 61, 62, 63, 64);
  const __m512i zero = _mm512_setzero_si512();
  while (n >= 64) {
    // The sums' parts sit in 32-bit lanes; each lane holds less than the
    // whole, which stays below 2^32 within the bound.
    std::size_t blocks = (n < kMaxRun ? n : kMaxRun) / 64;
    n -= blocks * 64;
    __m512i s1 = _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(a)));
    __m512i s2 = _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(b)));
    __m512i s1_before = zero;  // the first sum before each block, added up
    for (; blocks > 0; --blocks, data += 64) {
      const __m512i v = _mm512_loadu_si512(data);
      s1_before = _mm512_add_epi32(s1_before, s1);
      s2 = _mm512_dpbusd_epi32(s2, v, weights);
      s1 = _mm512_add_epi32(s1, _mm512_sad_epu8(v, zero));
    }
    s2 = _mm512_add_epi32(s2, _mm512_slli_epi32(s1_before, 6));
    a = SumLanes(s1) % kBase;
    b = SumLanes(s2) % kBase;
  }
  for (std::size_t i = 0; i < n; ++i) {
    a += data[i];
    b += a;
  }
  return ((b % kBase) << 16) | (a % kBase);
}

}  // namespace vemora::png
