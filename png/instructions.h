// Which vector instructions the reader uses: the best the processor has,
// found at run time, or fewer, so that tests cover every code path.
#pragma once

namespace vemora::png {

// The best there are (AVX2 and AVX-512 where present), up to SSE4.1, or
// those every x86-64 processor has.
enum class Instructions { kBest, kUpToSse41, kBaseline };
void LimitInstructions(Instructions up_to);

// Whether the processor has them and the limit allows them (false when
// the reader is not built for x86-64).
bool UseSsse3();
bool UseSse41();
bool UseAvx2();
bool UseAvx512Vbmi();  // with AVX-512 F and BW
bool UseAvx512Vnni();  // with AVX-512 F and BW

}  // namespace vemora::png
