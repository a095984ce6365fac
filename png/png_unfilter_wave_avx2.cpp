// The row-filter wavefront (png_unfilter_wave.h) in 32-byte registers, built
// for AVX2; png_unfilter.cpp calls it only where the processor has it.
#include "png_unfilter_wave.h"

namespace vemora::png {

int WaveRowsAvx2(unsigned bpp) { return bpp == 1 ? 64 : bpp == 2 ? 32 : 16; }

void UnfilterWaveAvx2(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n, unsigned bpp) {
  switch (bpp) {
    case 1: return RunWave<V32, 1, 1, 2>(rows, count, prev, n);
    case 2: return RunWave<V32, 2, 2, 2>(rows, count, prev, n);
    case 3: return RunWave<V32, 3, 4, 2>(rows, count, prev, n);
    case 4: return RunWave<V32, 4, 4, 2>(rows, count, prev, n);
    case 6: return RunWave<V32, 6, 8, 4>(rows, count, prev, n);
    default: return RunWave<V32, 8, 8, 4>(rows, count, prev, n);
  }
}

}  // namespace vemora::png
