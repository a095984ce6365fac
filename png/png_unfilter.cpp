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
template <unsigned B>
void SubScalar(std::uint8_t* row, std::size_t n) {
  for (std::size_t i = B; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - B]);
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

#if defined(__SSE2__)
// One pixel of B bytes in the low bytes of a register, and back.
template <unsigned B>
inline __m128i Load(const std::uint8_t* p) {
  if constexpr (B == 4) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  } else if constexpr (B == 8) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  } else {
    std::uint64_t v = 0;
    std::memcpy(&v, p, B);
    return _mm_cvtsi64_si128(static_cast<long long>(v));
  }
}

template <unsigned B>
inline void Store(std::uint8_t* p, __m128i v) {
  if constexpr (B == 4) {
    const std::int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
  } else if constexpr (B == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  } else {
    const std::uint64_t x = static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
    std::memcpy(p, &x, B);
  }
}

template <unsigned B>
void SubSse2(std::uint8_t* row, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i + B <= n; i += B) {
    a = _mm_add_epi8(Load<B>(row + i), a);
    Store<B>(row + i, a);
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

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Branchless predictor on 16-bit lanes; ties favour a, then b, then c.
template <unsigned B>
void PaethSse2(std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (std::size_t i = 0; i + B <= n; i += B) {
    const __m128i b = _mm_unpacklo_epi8(Load<B>(prev + i), zero);
    const __m128i pa_s = _mm_sub_epi16(b, c);
    const __m128i pb_s = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(pa_s), pb = Abs16(pb_s), pc = Abs16(_mm_add_epi16(pa_s, pb_s));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i pred =
        Select(_mm_cmpeq_epi16(smallest, pa), a, Select(_mm_cmpeq_epi16(smallest, pb), b, c));
    const __m128i x = _mm_add_epi8(Load<B>(row + i), _mm_packus_epi16(pred, pred));
    Store<B>(row + i, x);
    a = _mm_unpacklo_epi8(x, zero);
    c = b;
  }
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
#if defined(__SSE2__)
      if constexpr (kVector) return SubSse2<B>(row, n);
#endif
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

}  // namespace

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
