#include "png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vemora::png {

namespace {

// The byte distance is a template parameter so that the compiler unrolls the
// inner loops over a pixel's bytes.
// The running pixel stays in registers: going through memory would put a
// store-to-load round trip on every pixel's dependency chain.
template <unsigned B>
void SubScalar(std::uint8_t* row, std::size_t n) {
  if (n < B) return;
  std::uint8_t a[B];
  for (unsigned k = 0; k < B; ++k) a[k] = row[k];
  for (std::size_t i = B; i + B <= n; i += B)
    for (unsigned k = 0; k < B; ++k) row[i + k] = a[k] = static_cast<std::uint8_t>(row[i + k] + a[k]);
}

void Up(std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
}

template <unsigned B>
void AvgScalar(std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n) {
  const std::size_t first = n < B ? n : B;
  for (std::size_t i = 0; i < first; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
  for (std::size_t i = B; i < n; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - B] + prev[i]) >> 1));
}

inline int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int ab = pb < pa ? b : a;
  const int pab = pb < pa ? pb : pa;
  return pc < pab ? c : ab;
}

template <unsigned B>
void PaethScalar(std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n) {
  const std::size_t first = n < B ? n : B;
  for (std::size_t i = 0; i < first; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
  for (std::size_t i = B; i < n; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + PaethPredictor(row[i - B], prev[i], prev[i - B]));
}

// Two rows at once, the second one pixel behind the first (see PaethPairSse2).
template <unsigned B>
void PaethPairScalar(std::uint8_t* __restrict first, std::uint8_t* __restrict second,
                     const std::uint8_t* __restrict prev, std::size_t n) {
  if (n < B) return;
  for (std::size_t k = 0; k < B; ++k) first[k] = static_cast<std::uint8_t>(first[k] + prev[k]);
  for (std::size_t i = B; i + B <= n; i += B)
    for (std::size_t k = i; k < i + B; ++k) {
      first[k] = static_cast<std::uint8_t>(first[k] + PaethPredictor(first[k - B], prev[k], prev[k - B]));
      const std::size_t j = k - B;
      const int a2 = j >= B ? second[j - B] : 0, c2 = j >= B ? first[j - B] : 0;
      second[j] = static_cast<std::uint8_t>(second[j] + PaethPredictor(a2, first[j], c2));
    }
  const std::size_t last = (n / B - 1) * B;
  for (std::size_t j = last; j < last + B; ++j) {
    const int a2 = j >= B ? second[j - B] : 0, c2 = j >= B ? first[j - B] : 0;
    second[j] = static_cast<std::uint8_t>(second[j] + PaethPredictor(a2, first[j], c2));
  }
}

#if defined(__SSE2__)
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

// One Paeth prediction on 16-bit lanes, built for a short dependency chain
// from `a` (the pixel just decoded): everything that depends only on the row
// above (b, c, |b - c|) is computed off the chain, and each absolute value is
// the maximum of a difference and its negation, computed side by side.
// Ties favour a, then b, then c. Returns the decoded pixel (raw + prediction
// modulo 256), still on 16-bit lanes.
inline __m128i PaethPixel(__m128i a, __m128i b, __m128i c, __m128i raw) {
  const __m128i d = _mm_sub_epi16(b, c);
  const __m128i pa = _mm_max_epi16(d, _mm_sub_epi16(c, b));
  const __m128i t = _mm_sub_epi16(a, c), nt = _mm_sub_epi16(c, a);
  const __m128i pb = _mm_max_epi16(t, nt);
  const __m128i pc = _mm_max_epi16(_mm_add_epi16(t, d), _mm_sub_epi16(nt, d));
  const __m128i c_wins = _mm_cmpgt_epi16(pb, pc);  // pb > pc
  const __m128i bc = _mm_or_si128(_mm_and_si128(c_wins, c), _mm_andnot_si128(c_wins, b));
  const __m128i not_a = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
  const __m128i pred = _mm_or_si128(_mm_and_si128(not_a, bc), _mm_andnot_si128(not_a, a));
  return _mm_and_si128(_mm_add_epi16(raw, pred), _mm_set1_epi16(0xFF));
}

template <unsigned B>
void PaethSse2(std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (std::size_t i = 0; i + B <= n; i += B) {
    const __m128i b = _mm_unpacklo_epi8(Load<B>(prev + i), zero);
    a = PaethPixel(a, b, c, _mm_unpacklo_epi8(Load<B>(row + i), zero));
    Store<B>(row + i, _mm_packus_epi16(a, a));
    c = b;
  }
}

// Two rows at once, the second one pixel behind the first, so that the two
// dependency chains run side by side: pixel i of `second` needs pixels i - 1
// and i of `first`, which are then done.
template <unsigned B>
void PaethPairSse2(std::uint8_t* __restrict first, std::uint8_t* __restrict second,
                   const std::uint8_t* __restrict prev, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  if (n < B) return;
  // Pixel 0 of the first row.
  __m128i b1 = _mm_unpacklo_epi8(Load<B>(prev), zero);
  __m128i a1 = PaethPixel(zero, b1, zero, _mm_unpacklo_epi8(Load<B>(first), zero));
  Store<B>(first, _mm_packus_epi16(a1, a1));
  __m128i c1 = b1;
  __m128i a2 = zero, c2 = zero;
  std::size_t i = B;
  for (; i + B <= n; i += B) {
    b1 = _mm_unpacklo_epi8(Load<B>(prev + i), zero);
    const __m128i raw1 = _mm_unpacklo_epi8(Load<B>(first + i), zero);
    const __m128i raw2 = _mm_unpacklo_epi8(Load<B>(second + i - B), zero);
    const __m128i b2 = a1;  // the second row's up pixel: the first row's last decoded one
    const __m128i x1 = PaethPixel(a1, b1, c1, raw1);
    a2 = PaethPixel(a2, b2, c2, raw2);
    Store<B>(first + i, _mm_packus_epi16(x1, x1));
    Store<B>(second + i - B, _mm_packus_epi16(a2, a2));
    a1 = x1;
    c1 = b1;
    c2 = b2;
  }
  // The second row's last pixel.
  a2 = PaethPixel(a2, a1, c2, _mm_unpacklo_epi8(Load<B>(second + i - B), zero));
  Store<B>(second + i - B, _mm_packus_epi16(a2, a2));
}
#endif

template <unsigned B>
void UnfilterBpp(int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
#if defined(__SSE2__)
  constexpr bool kVector = B >= 3;
#else
  constexpr bool kVector = false;
#endif
  switch (type) {
    case 1:
      return SubScalar<B>(row, n);
    case 2:
      return Up(row, prev, n);
    case 3:
#if defined(__SSE2__)
      if constexpr (kVector) return AvgSse2<B>(row, prev, n);
#endif
      return AvgScalar<B>(row, prev, n);
    case 4:
#if defined(__SSE2__)
      if constexpr (kVector) return PaethSse2<B>(row, prev, n);
#endif
      return PaethScalar<B>(row, prev, n);
    default:
      return;
  }
}

template <unsigned B>
void PaethPairBpp(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prev, std::size_t n) {
#if defined(__SSE2__)
  if constexpr (B >= 3) return PaethPairSse2<B>(first, second, prev, n);
#endif
  return PaethPairScalar<B>(first, second, prev, n);
}

}  // namespace

void UnfilterPaethPair(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prev, std::size_t n,
                       unsigned bpp) {
  switch (bpp) {
    case 1: return PaethPairBpp<1>(first, second, prev, n);
    case 2: return PaethPairBpp<2>(first, second, prev, n);
    case 3: return PaethPairBpp<3>(first, second, prev, n);
    case 4: return PaethPairBpp<4>(first, second, prev, n);
    case 6: return PaethPairBpp<6>(first, second, prev, n);
    case 8: return PaethPairBpp<8>(first, second, prev, n);
    default: return;
  }
}

void Unfilter(int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, unsigned bpp) {
  switch (bpp) {
    case 1: return UnfilterBpp<1>(type, row, prev, n);
    case 2: return UnfilterBpp<2>(type, row, prev, n);
    case 3: return UnfilterBpp<3>(type, row, prev, n);
    case 4: return UnfilterBpp<4>(type, row, prev, n);
    case 6: return UnfilterBpp<6>(type, row, prev, n);
    case 8: return UnfilterBpp<8>(type, row, prev, n);
    default: return;  // no accepted format has another pixel size
  }
}

}  // namespace vemora::png
