/*
 * Decides whether a vector path may run from two facts: what the processor has, queried once per
 * function and kept in a static, and the process-wide limit, read anew on each call. A
 * LimitInstructions call therefore affects later queries, not code already chosen.
 */
#include "instructions.h"

#include <atomic>

namespace vemora::png {

namespace {
std::atomic<Instructions> limit{Instructions::kBest};

// Higher enum values permit less: under kUpToSse41 (1) a need of kBest (0) fails, as 1 > 0, while
// a need of kUpToSse41 passes, as 1 <= 1.
bool Allowed(Instructions needs_at_most) {
  // Relaxed order is enough because the limit guards no other data.
  const Instructions l = limit.load(std::memory_order_relaxed);
  return static_cast<int>(l) <= static_cast<int>(needs_at_most);
}
}  // namespace

void LimitInstructions(Instructions up_to) { limit.store(up_to, std::memory_order_relaxed); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool UseSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has && Allowed(Instructions::kUpToSse41);
}
bool UseSse41() {
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has && Allowed(Instructions::kUpToSse41);
}
bool UseAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && Allowed(Instructions::kBest);
}
static bool HasAvx512Bw() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }
bool UseAvx512Vbmi() {
  static const bool has = HasAvx512Bw() && __builtin_cpu_supports("avx512vbmi");
  return has && Allowed(Instructions::kBest);
}
bool UseAvx512Vnni() {
  static const bool has = HasAvx512Bw() && __builtin_cpu_supports("avx512vnni");
  return has && Allowed(Instructions::kBest);
}
#else
bool UseSsse3() { return false; }
bool UseSse41() { return false; }
bool UseAvx2() { return false; }
bool UseAvx512Vbmi() { return false; }
bool UseAvx512Vnni() { return false; }
#endif

}  // namespace vemora::png
