// ISA-L's x86 routines use AVX-512 and AVX2 registers and return without
// clearing their upper halves. Until that state is cleared, every plain SSE
// instruction that follows (the row filters, the drawing) runs up to three
// times slower on processors that track it. So each call into ISA-L is
// followed by a clear, where the processor has AVX.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace vemora::png {

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx"))) inline void ZeroUpperAvx() { _mm256_zeroupper(); }

inline void ClearUpperVectorState() {
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) ZeroUpperAvx();
}
#else
inline void ClearUpperVectorState() {}
#endif

}  // namespace vemora::png
