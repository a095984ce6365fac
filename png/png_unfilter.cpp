#include "png_unfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include "png_filter_sse.h"
#endif

namespace vemora::png {

#if defined(VEMORA_PNG_SSE41)
// In png_unfilter_sse41.cpp, built for SSE4.1 and used only where the
// processor has it.
void PaethRowSse41(std::uint8_t* row, const std::uint8_t* prev, std::size_t n, unsigned bpp);
void PaethPairSse41(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prev, std::size_t n, unsigned bpp);
// In png_unfilter_wave_sse41.cpp and png_unfilter_wave_avx2.cpp.
int WaveRowsSse41(unsigned bpp);
void UnfilterWaveSse41(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n, unsigned bpp);
int WaveRowsAvx2(unsigned bpp);
void UnfilterWaveAvx2(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n, unsigned bpp);
int WaveRowsAvx512();
void UnfilterWaveAvx512(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n);
#else
inline int WaveRowsAvx512() { return 1; }
inline void UnfilterWaveAvx512(std::uint8_t* const*, int, const std::uint8_t*, std::size_t) {}
inline int WaveRowsAvx2(unsigned) { return 1; }
inline void UnfilterWaveAvx2(std::uint8_t* const*, int, const std::uint8_t*, std::size_t, unsigned) {}
inline int WaveRowsSse41(unsigned) { return 1; }
inline void UnfilterWaveSse41(std::uint8_t* const*, int, const std::uint8_t*, std::size_t, unsigned) {}
inline void PaethRowSse41(std::uint8_t*, const std::uint8_t*, std::size_t, unsigned) {}
inline void PaethPairSse41(std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::size_t, unsigned) {}
#endif

namespace {

bool HasSse41() {
#if defined(VEMORA_PNG_SSE41)
  return UseSse41();
#else
  return false;
#endif
}

bool HasAvx2() {
#if defined(VEMORA_PNG_SSE41)
  return UseAvx2();
#else
  return false;
#endif
}

// The 64-byte wavefront exists for one-byte pixels only.
bool WideWave(unsigned bpp) {
#if defined(VEMORA_PNG_SSE41)
  return bpp == 1 && UseAvx512Vbmi();
#else
  (void)bpp;
  return false;
#endif
}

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

// The predictor in the form with the shortest chain from a: |b - c| does not
// depend on it. Ties favour a, then b, then c.
inline int PaethPredictor(int a, int b, int c) {
  const int d = b - c, t = a - c;
  const int pa = std::abs(d), pb = std::abs(t), pc = std::abs(t + d);
  const int bc = pb <= pc ? b : c;
  return pa <= std::min(pb, pc) ? a : bc;
}

template <unsigned B>
void PaethScalar(std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n) {
  const std::size_t first = n < B ? n : B;
  for (std::size_t i = 0; i < first; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
  for (std::size_t i = B; i < n; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + PaethPredictor(row[i - B], prev[i], prev[i - B]));
}

// Two rows at once, the second one pixel behind the first (see PaethPair);
// the neighbours travel in registers from one pixel to the next.
template <unsigned B>
void PaethPairScalar(std::uint8_t* __restrict first, std::uint8_t* __restrict second,
                     const std::uint8_t* __restrict prev, std::size_t n) {
  const std::size_t pixels = n / B;
  if (pixels == 0) return;
  int a1[B], c1[B], a2[B], c2[B];
  for (unsigned k = 0; k < B; ++k) {
    // Pixel 0 of both rows: only the pixel above counts.
    a1[k] = first[k] = static_cast<std::uint8_t>(first[k] + prev[k]);
    a2[k] = second[k] = static_cast<std::uint8_t>(second[k] + a1[k]);
    c2[k] = a1[k];
    c1[k] = prev[k];
  }
  if (pixels == 1) return;
  for (unsigned k = 0; k < B; ++k) {
    a1[k] = first[B + k] = static_cast<std::uint8_t>(first[B + k] + PaethPredictor(a1[k], prev[B + k], c1[k]));
    c1[k] = prev[B + k];
  }
  // Pixel i of the first row and pixel i - 1 of the second.
  for (std::size_t i = 2 * B; i < pixels * B; i += B)
    for (unsigned k = 0; k < B; ++k) {
      const int b1 = prev[i + k];
      const int x1 = static_cast<std::uint8_t>(first[i + k] + PaethPredictor(a1[k], b1, c1[k]));
      const int b2 = a1[k];
      const int x2 = static_cast<std::uint8_t>(second[i - B + k] + PaethPredictor(a2[k], b2, c2[k]));
      first[i + k] = static_cast<std::uint8_t>(x1);
      second[i - B + k] = static_cast<std::uint8_t>(x2);
      a1[k] = x1;
      c1[k] = b1;
      a2[k] = x2;
      c2[k] = b2;
    }
  const std::size_t last = (pixels - 1) * B;
  for (unsigned k = 0; k < B; ++k)
    second[last + k] = static_cast<std::uint8_t>(second[last + k] + PaethPredictor(a2[k], a1[k], c2[k]));
}

#if defined(__SSE2__)
// One Paeth prediction on 16-bit lanes, built for a short dependency chain
// from `a` (the pixel just decoded): everything that depends only on the row
// above (b, c, |b - c|) is computed off the chain, and each absolute value is
// the maximum of a difference and its negation, computed side by side.
// Ties favour a, then b, then c. Returns the decoded pixel (raw + prediction
// modulo 256), still on 16-bit lanes.
struct Sse2Paeth {
  static __m128i Pixel(__m128i a, __m128i b, __m128i c, __m128i raw) {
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
};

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
      if constexpr (kVector) {
        if (HasSse41()) return PaethRowSse41(row, prev, n, B);
        return PaethRow<Sse2Paeth, B>(row, prev, n);
      }
#endif
      return PaethScalar<B>(row, prev, n);
    default:
      return;
  }
}

template <unsigned B>
void PaethPairBpp(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prev, std::size_t n) {
#if defined(__SSE2__)
  if constexpr (B >= 3) {
    if (HasSse41()) return PaethPairSse41(first, second, prev, n, B);
    return PaethPair<Sse2Paeth, B>(first, second, prev, n);
  }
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

std::size_t UnfilterRowsAtOnce(unsigned bpp) {
  if (WideWave(bpp)) return static_cast<std::size_t>(WaveRowsAvx512());
  if (HasAvx2()) return static_cast<std::size_t>(WaveRowsAvx2(bpp));
  return HasSse41() ? static_cast<std::size_t>(WaveRowsSse41(bpp)) : 2;
}

void UnfilterRows(std::uint8_t* const* rows, std::size_t count, const std::uint8_t* prev, std::size_t n,
                  unsigned bpp) {
  if (HasSse41()) {
    const bool wide = WideWave(bpp), avx2 = HasAvx2();
    const std::size_t wave = static_cast<std::size_t>(wide   ? WaveRowsAvx512()
                                                      : avx2 ? WaveRowsAvx2(bpp)
                                                             : WaveRowsSse41(bpp));
    for (std::size_t k = 0; k < count; k += wave) {
      const int take = static_cast<int>(std::min(wave, count - k));
      const std::uint8_t* above = k == 0 ? prev : rows[k - 1] + 1;
      if (wide)
        UnfilterWaveAvx512(rows + k, take, above, n);
      else if (avx2)
        UnfilterWaveAvx2(rows + k, take, above, n, bpp);
      else
        UnfilterWaveSse41(rows + k, take, above, n, bpp);
    }
    return;
  }
  // Row by row, two Paeth rows in a row (the commonest case) together.
  for (std::size_t k = 0; k < count;) {
    std::uint8_t* row = rows[k];
    const std::uint8_t* above = k == 0 ? prev : rows[k - 1] + 1;
    if (row[0] == 4 && k + 1 < count && rows[k + 1][0] == 4) {
      UnfilterPaethPair(row + 1, rows[k + 1] + 1, above, n, bpp);
      k += 2;
    } else {
      Unfilter(row[0], row + 1, above, n, bpp);
      ++k;
    }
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
