// The row-filter wavefront (png_unfilter_wave.h) for one-byte pixels in
// 64-byte registers, built for AVX-512 BW and VBMI; png_unfilter.cpp calls it
// only where the processor has them.

// GCC 12's AVX-512 intrinsics fill their unused operand with a deliberately
// uninitialised value, and then warn about it wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "png_unfilter_wave.h"

namespace vemora::png {

// Two registers of 64 rows: two dependency chains side by side, as the AVX2
// form has, each twice as wide.
int WaveRowsAvx512() { return 128; }

void UnfilterWaveAvx512(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n) {
  RunWave<V64, 1, 1, 2>(rows, count, prev, n);
}

}  // namespace vemora::png
