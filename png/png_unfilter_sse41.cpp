// The Paeth filter built for SSE4.1 (absolute values and blends in one
// instruction each); png_unfilter.cpp calls it only where the processor has it.
#include <smmintrin.h>

#include "png_filter_sse.h"

namespace vemora::png {

namespace {

// Same predictor as the SSE2 one, with fewer instructions.
struct Sse41Paeth {
  static __m128i Pixel(__m128i a, __m128i b, __m128i c, __m128i raw) {
    const __m128i d = _mm_sub_epi16(b, c);
    const __m128i t = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_abs_epi16(d), pb = _mm_abs_epi16(t), pc = _mm_abs_epi16(_mm_add_epi16(t, d));
    const __m128i bc = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
    const __m128i pred = _mm_blendv_epi8(a, bc, _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)));
    return _mm_and_si128(_mm_add_epi16(raw, pred), _mm_set1_epi16(0xFF));
  }
};

}  // namespace

void PaethRowSse41(std::uint8_t* row, const std::uint8_t* prev, std::size_t n, unsigned bpp) {
  switch (bpp) {
    case 3: return PaethRow<Sse41Paeth, 3>(row, prev, n);
    case 4: return PaethRow<Sse41Paeth, 4>(row, prev, n);
    case 6: return PaethRow<Sse41Paeth, 6>(row, prev, n);
    default: return PaethRow<Sse41Paeth, 8>(row, prev, n);
  }
}

void PaethPairSse41(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prev, std::size_t n,
                    unsigned bpp) {
  switch (bpp) {
    case 3: return PaethPair<Sse41Paeth, 3>(first, second, prev, n);
    case 4: return PaethPair<Sse41Paeth, 4>(first, second, prev, n);
    case 6: return PaethPair<Sse41Paeth, 6>(first, second, prev, n);
    default: return PaethPair<Sse41Paeth, 8>(first, second, prev, n);
  }
}

}  // namespace vemora::png
