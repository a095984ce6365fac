// Undoing the row filters of several rows at once, as a wavefront: row r of a
// wave works one pixel behind row r - 1, so that the pixel above and the one
// above-left of every pixel are already decoded, and the rows' dependency
// chains (each pixel needs the one to its left) run side by side in one
// vector. Each row has a slot of S bytes in a 16-byte register (S >= bytes
// per pixel B), so a wave takes 16 / S rows; the predictors work on bytes,
// Paeth's distances with saturating arithmetic, which decides exactly as the
// 9-bit definition does. Built for SSE4.1; png_unfilter.cpp calls it only
// where the processor has it.
#include <smmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vemora::png {

namespace {

// Loads S bytes into slot `slot` of v (S in 1, 2, 4, 8).
template <unsigned S>
inline __m128i Insert(__m128i v, const std::uint8_t* p, int slot) {
  if constexpr (S == 1) {
    switch (slot) {
#define VEMORA_CASE(i) case i: return _mm_insert_epi8(v, p[0], i);
      VEMORA_CASE(0) VEMORA_CASE(1) VEMORA_CASE(2) VEMORA_CASE(3) VEMORA_CASE(4) VEMORA_CASE(5)
      VEMORA_CASE(6) VEMORA_CASE(7) VEMORA_CASE(8) VEMORA_CASE(9) VEMORA_CASE(10) VEMORA_CASE(11)
      VEMORA_CASE(12) VEMORA_CASE(13) VEMORA_CASE(14) VEMORA_CASE(15)
#undef VEMORA_CASE
    }
  } else if constexpr (S == 2) {
    std::uint16_t x;
    std::memcpy(&x, p, 2);
    switch (slot) {
#define VEMORA_CASE(i) case i: return _mm_insert_epi16(v, x, i);
      VEMORA_CASE(0) VEMORA_CASE(1) VEMORA_CASE(2) VEMORA_CASE(3) VEMORA_CASE(4) VEMORA_CASE(5)
      VEMORA_CASE(6) VEMORA_CASE(7)
#undef VEMORA_CASE
    }
  } else if constexpr (S == 4) {
    std::int32_t x;
    std::memcpy(&x, p, 4);
    switch (slot) {
      case 0: return _mm_insert_epi32(v, x, 0);
      case 1: return _mm_insert_epi32(v, x, 1);
      case 2: return _mm_insert_epi32(v, x, 2);
      case 3: return _mm_insert_epi32(v, x, 3);
    }
  } else {
    std::int64_t x;
    std::memcpy(&x, p, 8);
    return slot == 0 ? _mm_insert_epi64(v, x, 0) : _mm_insert_epi64(v, x, 1);
  }
  return v;
}

template <unsigned S>
inline void Extract(std::uint8_t* p, __m128i v, int slot) {
  if constexpr (S == 1) {
    alignas(16) std::uint8_t t[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), v);
    p[0] = t[slot];
  } else if constexpr (S == 2) {
    alignas(16) std::uint16_t t[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), v);
    std::memcpy(p, &t[slot], 2);
  } else if constexpr (S == 4) {
    std::int32_t x = 0;
    switch (slot) {
      case 0: x = _mm_extract_epi32(v, 0); break;
      case 1: x = _mm_extract_epi32(v, 1); break;
      case 2: x = _mm_extract_epi32(v, 2); break;
      case 3: x = _mm_extract_epi32(v, 3); break;
    }
    std::memcpy(p, &x, 4);
  } else {
    const std::int64_t x = slot == 0 ? _mm_extract_epi64(v, 0) : _mm_extract_epi64(v, 1);
    std::memcpy(p, &x, 8);
  }
}

// |x - y| of unsigned bytes.
inline __m128i AbsDiff(__m128i x, __m128i y) { return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)); }

// x <= y of unsigned bytes, as a mask.
inline __m128i LessEqual(__m128i x, __m128i y) { return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x); }

// Which predictor each slot's row uses, as byte masks (Paeth where none is set).
struct Masks {
  __m128i none, sub, up, avg;
};

// Which predictors a wave's rows use, so that the others need not be worked out.
enum Uses { kPaethOnly = 0, kNoAvg = 1, kAll = 2 };

// The prediction of every slot by its row's filter: a, b, (a + b) / 2 or
// Paeth's choice among a, b and c (ties favour a, then b).
template <Uses kUses>
inline __m128i Predict(__m128i a, __m128i b, __m128i c, const Masks& m) {
  const __m128i pa = AbsDiff(b, c), pb = AbsDiff(a, c);
  // |a + b - 2c|: the sum of the two distances when a and b lie on the same
  // side of c, their difference otherwise. A sum above 255 saturates, which
  // leaves every comparison with pa and pb (at most 255) as it was.
  const __m128i zero = _mm_setzero_si128();
  const __m128i a_ge_c = _mm_cmpeq_epi8(_mm_subs_epu8(c, a), zero);
  const __m128i b_ge_c = _mm_cmpeq_epi8(_mm_subs_epu8(c, b), zero);
  const __m128i pc = _mm_blendv_epi8(_mm_adds_epu8(pa, pb), AbsDiff(pa, pb), _mm_xor_si128(a_ge_c, b_ge_c));
  const __m128i use_a = _mm_and_si128(LessEqual(pa, pb), LessEqual(pa, pc));
  __m128i p = _mm_blendv_epi8(_mm_blendv_epi8(c, b, LessEqual(pb, pc)), a, use_a);
  if constexpr (kUses == kPaethOnly) return p;
  p = _mm_blendv_epi8(p, a, m.sub);
  p = _mm_blendv_epi8(p, b, m.up);
  if constexpr (kUses == kAll) {
    // (a + b) / 2 rounded down: the rounded-up average less the carried bit.
    const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    p = _mm_blendv_epi8(p, avg, m.avg);
  }
  return _mm_andnot_si128(m.none, p);
}

// A wave of up to G * 16 / S rows in G registers of 16 / S slots each. At
// step s, row r decodes its pixel s - r; its left neighbour is its own slot
// of the step before, its upper neighbours are the slot before it (the last
// slot of the register before, for a register's first slot) of the step
// before and of the step before that. So the G registers of a step depend
// only on the step before: G chains run side by side.
template <unsigned B, unsigned S, int G>
class Wave {
 public:
  static constexpr int kSlots = 16 / S;
  static constexpr int kRows = G * kSlots;

  Wave(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n)
      : count_(count), prev_(prev), pixels_(static_cast<long>(n / B)) {
    alignas(16) std::uint8_t bytes[G][4][16] = {};
    bool all_paeth = true, any_avg = false;
    for (int r = 0; r < count; ++r) {
      std::uint8_t* row = rows[r];
      data_[r] = row + 1;
      offset_[r] = (data_[r] - static_cast<std::ptrdiff_t>(r) * B) - data_[0];
      const int type = row[0];
      all_paeth = all_paeth && type == 4;
      any_avg = any_avg || type == 3;
      if (type < 4)
        for (unsigned k = 0; k < S; ++k) bytes[r / kSlots][type][(r % kSlots) * S + k] = 0xFF;
    }
    for (int r = count; r < kRows; ++r) offset_[r] = offset_[count - 1];  // read, never written
    for (int g = 0; g < G; ++g) {
      masks_[g].none = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[g][0]));
      masks_[g].sub = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[g][1]));
      masks_[g].up = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[g][2]));
      masks_[g].avg = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[g][3]));
    }
    uses_ = all_paeth && count == kRows ? kPaethOnly : any_avg ? kAll : kNoAvg;
    alignas(16) std::uint8_t keep[16];
    for (int i = 0; i < 16; ++i) keep[i] = i % S >= B ? 0xFF : 0;  // bytes of the next pixel, written back as read
    keep_raw_ = _mm_load_si128(reinterpret_cast<const __m128i*>(keep));
  }

  void Run() {
    if (pixels_ == 0) return;
    const long steps = pixels_ + count_ - 1;
    long s = 0;
    if (pixels_ >= count_) {
      for (; s < count_ - 1; ++s) EdgeStep(s);
      if (count_ == kRows) {
        s = uses_ == kPaethOnly ? Steady<kPaethOnly, true>(s)
            : uses_ == kNoAvg   ? Steady<kNoAvg, true>(s)
                                : Steady<kAll, true>(s);
      } else {
        s = uses_ == kPaethOnly ? Steady<kPaethOnly, false>(s)
            : uses_ == kNoAvg   ? Steady<kNoAvg, false>(s)
                                : Steady<kAll, false>(s);
      }
    }
    for (; s < steps; ++s) EdgeStep(s);
  }

 private:
  // The upper neighbours of register g's slots: the slot before, one step back.
  __m128i Above(int g, long s) const {
    __m128i b = _mm_slli_si128(cur_[g], S);
    if (g > 0) return _mm_or_si128(b, _mm_srli_si128(cur_[g - 1], 16 - S));
    return s < pixels_ ? Insert<S>(b, prev_ + s * B, 0) : b;
  }

  // A step where some row has not started or has ended. Slots whose row is
  // outside it hold zeros: they are the left and above-left neighbours of the
  // pixels that start a row. Unrolled over the slots like the steady steps,
  // each slot tested on its own.
  void EdgeStep(long s) {
    __m128i out[G], b[G];
    [&]<int... Gi>(std::integer_sequence<int, Gi...>) {
      ((b[Gi] = Above(Gi, s)), ...);
      (EdgeGroup<Gi>(s, b[Gi], &out[Gi]), ...);
    }(std::make_integer_sequence<int, G>{});
    for (int g = 0; g < G; ++g) {
      cur_[g] = out[g];
      b_prev_[g] = b[g];
    }
  }

  // Whether row r is inside itself at step s.
  bool Inside(int r, long s) const { return r < count_ && s >= r && s - r < pixels_; }

  template <int Gi>
  void EdgeGroup(long s, __m128i b, __m128i* out) {
    __m128i raw = _mm_setzero_si128(), active = _mm_setzero_si128();
    [&]<int... K>(std::integer_sequence<int, K...>) {
      ((Inside(Gi * kSlots + K, s)
            ? (raw = Insert<S>(raw, data_[Gi * kSlots + K] + (s - Gi * kSlots - K) * B, K),
               active = _mm_or_si128(active, SlotMask<K>()))
            : __m128i()),
       ...);
    }(std::make_integer_sequence<int, kSlots>{});
    *out = _mm_and_si128(_mm_add_epi8(raw, Predict<kAll>(cur_[Gi], b, b_prev_[Gi], masks_[Gi])), active);
    const __m128i store = S > B ? _mm_blendv_epi8(*out, raw, keep_raw_) : *out;
    [&]<int... K>(std::integer_sequence<int, K...>) {
      ((Inside(Gi * kSlots + K, s) ? Extract<S>(data_[Gi * kSlots + K] + (s - Gi * kSlots - K) * B, store, K)
                                   : void()),
       ...);
    }(std::make_integer_sequence<int, kSlots>{});
  }

  // All ones in slot K.
  template <int K>
  static __m128i SlotMask() {
    alignas(16) static constexpr auto kMask = [] {
      struct {
        std::uint8_t bytes[16];
      } m{};
      for (unsigned i = 0; i < S; ++i) m.bytes[K * S + i] = 0xFF;
      return m;
    }();
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kMask.bytes));
  }

  // The steps where every row of the wave is inside its row; returns the
  // first step after them. Row r's pixel s - r lies at a fixed distance from
  // row 0's pixel s, so one pointer walks the wave and each row is reached
  // through its distance. In a wave of fewer
  // than kRows rows (kFull false) the empty slots read the last row's bytes
  // and store nothing: what they work out feeds only slots after them.
  template <Uses kUses, bool kFull>
  long Steady(long s) {
    std::uint8_t* at = data_[0] + s * B;
    for (; s < pixels_; ++s, at += B) {
      __m128i out[G], b[G];
      [&]<int... Gi>(std::integer_sequence<int, Gi...>) {
        ((b[Gi] = Above(Gi, s)), ...);
        (Compute<kUses, kFull, Gi>(at, b[Gi], &out[Gi]), ...);
      }(std::make_integer_sequence<int, G>{});
      for (int g = 0; g < G; ++g) {
        cur_[g] = out[g];
        b_prev_[g] = b[g];
      }
    }
    return s;
  }

  template <Uses kUses, bool kFull, int Gi>
  void Compute(std::uint8_t* at, __m128i b, __m128i* out) {
    const std::ptrdiff_t* offset = offset_ + Gi * kSlots;
    const __m128i raw = [&]<int... K>(std::integer_sequence<int, K...>) {
      __m128i v = _mm_setzero_si128();
      ((v = Insert<S>(v, at + offset[K], K)), ...);
      return v;
    }(std::make_integer_sequence<int, kSlots>{});
    *out = _mm_add_epi8(raw, Predict<kUses>(cur_[Gi], b, b_prev_[Gi], masks_[Gi]));
    const __m128i store = S > B ? _mm_blendv_epi8(*out, raw, keep_raw_) : *out;
    [&]<int... K>(std::integer_sequence<int, K...>) {
      ((kFull || Gi * kSlots + K < count_ ? Extract<S>(at + offset[K], store, K) : void()), ...);
    }(std::make_integer_sequence<int, kSlots>{});
  }

  int count_;
  const std::uint8_t* prev_;
  long pixels_;
  std::uint8_t* data_[kRows] = {};
  std::ptrdiff_t offset_[kRows] = {};  // from row 0's pixel s to row r's pixel s - r
  Masks masks_[G] = {};
  Uses uses_ = kAll;
  __m128i keep_raw_;
  __m128i cur_[G] = {}, b_prev_[G] = {};
};

template <unsigned B, unsigned S, int G>
void RunWave(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n) {
  Wave<B, S, G>(rows, count, prev, n).Run();
}

}  // namespace

// Rows a wave takes: enough registers side by side to hide the length of
// one step's dependency chain.
int WaveRowsSse41(unsigned bpp) { return bpp == 1 ? 32 : bpp == 2 ? 16 : bpp <= 4 ? 16 : 8; }

void UnfilterWaveSse41(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n, unsigned bpp) {
  switch (bpp) {
    case 1: return RunWave<1, 1, 2>(rows, count, prev, n);
    case 2: return RunWave<2, 2, 2>(rows, count, prev, n);
    case 3: return RunWave<3, 4, 4>(rows, count, prev, n);
    case 4: return RunWave<4, 4, 4>(rows, count, prev, n);
    case 6: return RunWave<6, 8, 4>(rows, count, prev, n);
    default: return RunWave<8, 8, 4>(rows, count, prev, n);
  }
}

}  // namespace vemora::png
