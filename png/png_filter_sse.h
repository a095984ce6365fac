// Vector building blocks of the row filters, shared by the plain SSE2 code
// and the code built for newer instruction sets (each file that includes
// this gets its own copy, built with its own instruction set).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vemora::png {
namespace {

// One pixel of B bytes in the low bytes of a register, and back.
// One pixel of B bytes in the low bytes of a register, and back, through
// general registers (a round trip through the stack would stall).
template <unsigned B>
inline __m128i Load(const std::uint8_t* p) {
  if constexpr (B == 4) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  } else if constexpr (B == 8) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  } else if constexpr (B == 3) {
    std::uint16_t lo;
    std::memcpy(&lo, p, 2);
    return _mm_cvtsi32_si128(static_cast<int>(lo | (std::uint32_t{p[2]} << 16)));
  } else {
    static_assert(B == 6);
    std::uint32_t lo;
    std::uint16_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 2);
    return _mm_cvtsi64_si128(static_cast<long long>(lo | (std::uint64_t{hi} << 32)));
  }
}

template <unsigned B>
inline void Store(std::uint8_t* p, __m128i v) {
  if constexpr (B == 4) {
    const std::int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
  } else if constexpr (B == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  } else if constexpr (B == 3) {
    const std::uint32_t x = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    const std::uint16_t lo = static_cast<std::uint16_t>(x);
    std::memcpy(p, &lo, 2);
    p[2] = static_cast<std::uint8_t>(x >> 16);
  } else {
    const std::uint64_t x = static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
    const std::uint32_t lo = static_cast<std::uint32_t>(x);
    const std::uint16_t hi = static_cast<std::uint16_t>(x >> 32);
    std::memcpy(p, &lo, 4);
    std::memcpy(p + 4, &hi, 2);
  }
}

template <unsigned B>
void AvgSse2(std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;  // 16-bit lanes
  for (std::size_t i = 0; i + B <= n; i += B) {
    const __m128i b = _mm_unpacklo_epi8(Load<B>(prev + i), zero);
    const __m128i avg = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    const __m128i x = _mm_add_epi8(Load<B>(row + i), _mm_packus_epi16(avg, avg));
    Store<B>(row + i, x);
    a = _mm_unpacklo_epi8(x, zero);
  }
}

// The Paeth filter, one row, for a Kernel with
// static __m128i Pixel(__m128i a, __m128i b, __m128i c, __m128i raw)
// that returns the decoded pixel on 16-bit lanes.
template <class Kernel, unsigned B>
void PaethRow(std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (std::size_t i = 0; i + B <= n; i += B) {
    const __m128i b = _mm_unpacklo_epi8(Load<B>(prev + i), zero);
    a = Kernel::Pixel(a, b, c, _mm_unpacklo_epi8(Load<B>(row + i), zero));
    Store<B>(row + i, _mm_packus_epi16(a, a));
    c = b;
  }
}

// Two rows at once, the second one pixel behind the first, so that the two
// dependency chains run side by side: pixel i of `second` needs pixels i - 1
// and i of `first`, which are then done.
template <class Kernel, unsigned B>
void PaethPair(std::uint8_t* __restrict first, std::uint8_t* __restrict second,
                   const std::uint8_t* __restrict prev, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  if (n < B) return;
  // Pixel 0 of the first row.
  __m128i b1 = _mm_unpacklo_epi8(Load<B>(prev), zero);
  __m128i a1 = Kernel::Pixel(zero, b1, zero, _mm_unpacklo_epi8(Load<B>(first), zero));
  Store<B>(first, _mm_packus_epi16(a1, a1));
  __m128i c1 = b1;
  __m128i a2 = zero, c2 = zero;
  std::size_t i = B;
  for (; i + B <= n; i += B) {
    b1 = _mm_unpacklo_epi8(Load<B>(prev + i), zero);
    const __m128i raw1 = _mm_unpacklo_epi8(Load<B>(first + i), zero);
    const __m128i raw2 = _mm_unpacklo_epi8(Load<B>(second + i - B), zero);
    const __m128i b2 = a1;  // the second row's up pixel: the first row's last decoded one
    const __m128i x1 = Kernel::Pixel(a1, b1, c1, raw1);
    a2 = Kernel::Pixel(a2, b2, c2, raw2);
    Store<B>(first + i, _mm_packus_epi16(x1, x1));
    Store<B>(second + i - B, _mm_packus_epi16(a2, a2));
    a1 = x1;
    c1 = b1;
    c2 = b2;
  }
  // The second row's last pixel.
  a2 = Kernel::Pixel(a2, a1, c2, _mm_unpacklo_epi8(Load<B>(second + i - B), zero));
  Store<B>(second + i - B, _mm_packus_epi16(a2, a2));
}

}  // namespace
}  // namespace vemora::png
