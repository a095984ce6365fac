// The row-filter wavefront (png_unfilter_wave.h) in 16-byte registers, built
// for SSE4.1; png_unfilter.cpp calls it only where the processor has it.
#include "png_unfilter_wave.h"

namespace vemora::png {

// Rows a wave takes: enough registers side by side to hide the length of
// one step's dependency chain.
int WaveRowsSse41(unsigned bpp) { return bpp == 1 ? 32 : bpp == 2 ? 16 : bpp <= 4 ? 16 : 8; }

void UnfilterWaveSse41(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n, unsigned bpp) {
  switch (bpp) {
    case 1: return RunWave<V16, 1, 1, 2>(rows, count, prev, n);
    case 2: return RunWave<V16, 2, 2, 2>(rows, count, prev, n);
    case 3: return RunWave<V16, 3, 4, 4>(rows, count, prev, n);
    case 4: return RunWave<V16, 4, 4, 4>(rows, count, prev, n);
    case 6: return RunWave<V16, 6, 8, 4>(rows, count, prev, n);
    default: return RunWave<V16, 8, 8, 4>(rows, count, prev, n);
  }
}

}  // namespace vemora::png
