// Undoing the row filters of several rows at once, as a wavefront: row r of a
// wave works one pixel behind row r - 1, so that the pixel above and the one
// above-left of every pixel are already decoded, and the rows' dependency
// chains (each pixel needs the one to its left) run side by side in vector
// registers. Each row has a slot of S bytes (S >= bytes per pixel B) in a
// register; the predictors work on bytes, Paeth's distances with saturating
// arithmetic, which decides exactly as the 9-bit definition does.
//
// Written once for a register type V (V16: 16 bytes, SSE4.1; V32: 32 bytes,
// AVX2; V64: 64 bytes, AVX-512 BW and VBMI, one-byte pixels only), and built
// by each file that includes it with its own instruction set, so everything
// here has internal linkage.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vemora::png {
namespace {

// Loads S bytes into slot `slot` of a 16-byte register (S in 1, 2, 4, 8).
template <unsigned S, int slot>
inline __m128i Insert16(__m128i v, const std::uint8_t* p) {
  if constexpr (S == 1) {
    return _mm_insert_epi8(v, p[0], slot);
  } else if constexpr (S == 2) {
    std::uint16_t x;
    std::memcpy(&x, p, 2);
    return _mm_insert_epi16(v, x, slot);
  } else if constexpr (S == 4) {
    std::int32_t x;
    std::memcpy(&x, p, 4);
    return _mm_insert_epi32(v, x, slot);
  } else {
    std::int64_t x;
    std::memcpy(&x, p, 8);
    return _mm_insert_epi64(v, x, slot);
  }
}

template <unsigned S, int slot>
inline void Extract16(std::uint8_t* p, __m128i v) {
  if constexpr (S == 1) {
    p[0] = static_cast<std::uint8_t>(_mm_extract_epi8(v, slot));
  } else if constexpr (S == 2) {
    const std::uint16_t x = static_cast<std::uint16_t>(_mm_extract_epi16(v, slot));
    std::memcpy(p, &x, 2);
  } else if constexpr (S == 4) {
    const std::int32_t x = _mm_extract_epi32(v, slot);
    std::memcpy(p, &x, 4);
  } else {
    const std::int64_t x = _mm_extract_epi64(v, slot);
    std::memcpy(p, &x, 8);
  }
}

// S bytes into the low end of a 16-byte register, the rest zero.
template <unsigned S>
inline __m128i Low16(const std::uint8_t* p) {
  if constexpr (S == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return Insert16<S, 0>(_mm_setzero_si128(), p);
}

// 16-byte registers.
struct V16 {
  using R = __m128i;
  static constexpr int kBytes = 16;
  static R Zero() { return _mm_setzero_si128(); }
  static R Load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
  static R LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void StoreU(void* p, R v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static R One() { return _mm_set1_epi8(1); }
  static R Add(R a, R b) { return _mm_add_epi8(a, b); }
  static R Sub(R a, R b) { return _mm_sub_epi8(a, b); }
  static R SubsU(R a, R b) { return _mm_subs_epu8(a, b); }
  static R AddsU(R a, R b) { return _mm_adds_epu8(a, b); }
  static R MinU(R a, R b) { return _mm_min_epu8(a, b); }
  static R AvgU(R a, R b) { return _mm_avg_epu8(a, b); }
  static R Eq(R a, R b) { return _mm_cmpeq_epi8(a, b); }
  static R And(R a, R b) { return _mm_and_si128(a, b); }
  static R Or(R a, R b) { return _mm_or_si128(a, b); }
  static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
  static R AndNot(R mask, R a) { return _mm_andnot_si128(mask, a); }
  static R Blend(R a, R b, R mask) { return _mm_blendv_epi8(a, b, mask); }  // b where mask
  // The register moved up by one slot of S bytes; slot 0 gets the last slot of `below`.
  template <unsigned S>
  static R Up(R v, R below) {
    return _mm_or_si128(_mm_slli_si128(v, S), _mm_srli_si128(below, 16 - S));
  }
  // The same, slot 0 getting S bytes from memory.
  template <unsigned S>
  static R UpFrom(R v, const std::uint8_t* p) {
    return _mm_or_si128(_mm_slli_si128(v, S), Low16<S>(p));
  }
  template <unsigned S>
  static R UpZero(R v) {
    return _mm_slli_si128(v, S);
  }
  // Slot k from at(k), for every k with keep(k); zero elsewhere.
  template <unsigned S, class At, class Keep>
  static R Gather(At at, Keep keep) {
    return [&]<int... K>(std::integer_sequence<int, K...>) {
      R v = Zero();
      ((keep(K) ? (v = Insert16<S, K>(v, at(K)), 0) : 0), ...);
      return v;
    }(std::make_integer_sequence<int, 16 / S>{});
  }
  template <unsigned S, class At, class Keep>
  static void Scatter(R v, At at, Keep keep) {
    [&]<int... K>(std::integer_sequence<int, K...>) {
      ((keep(K) ? (Extract16<S, K>(at(K), v), 0) : 0), ...);
    }(std::make_integer_sequence<int, 16 / S>{});
  }
  // x[i] byte j and x[j] byte i trade places. Four rounds of interleaving
  // register i with register i + 8 each move the index bits (row, column)
  // one place to the left; after four the row bits are the column bits.
  template <class Reg, Reg (*kLow)(Reg, Reg), Reg (*kHigh)(Reg, Reg)>
  static void Transpose16(Reg* x) {
    for (int round = 0; round < 4; ++round) {
      Reg y[16];
      for (int i = 0; i < 8; ++i) {
        y[2 * i] = kLow(x[i], x[i + 8]);
        y[2 * i + 1] = kHigh(x[i], x[i + 8]);
      }
      for (int i = 0; i < 16; ++i) x[i] = y[i];
    }
  }
  static R UnpackLow(R a, R b) { return _mm_unpacklo_epi8(a, b); }
  static R UnpackHigh(R a, R b) { return _mm_unpackhi_epi8(a, b); }
  static void Transpose(R* x) { Transpose16<R, &UnpackLow, &UnpackHigh>(x); }
};

#if defined(__AVX2__)
// 32-byte registers: two 16-byte halves for loading and storing slots, one
// register for the arithmetic.
struct V32 {
  using R = __m256i;
  static constexpr int kBytes = 32;
  static R Zero() { return _mm256_setzero_si256(); }
  static R Load(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
  static R LoadU(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void StoreU(void* p, R v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static R One() { return _mm256_set1_epi8(1); }
  static R Add(R a, R b) { return _mm256_add_epi8(a, b); }
  static R Sub(R a, R b) { return _mm256_sub_epi8(a, b); }
  static R SubsU(R a, R b) { return _mm256_subs_epu8(a, b); }
  static R AddsU(R a, R b) { return _mm256_adds_epu8(a, b); }
  static R MinU(R a, R b) { return _mm256_min_epu8(a, b); }
  static R AvgU(R a, R b) { return _mm256_avg_epu8(a, b); }
  static R Eq(R a, R b) { return _mm256_cmpeq_epi8(a, b); }
  static R And(R a, R b) { return _mm256_and_si256(a, b); }
  static R Or(R a, R b) { return _mm256_or_si256(a, b); }
  static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
  static R AndNot(R mask, R a) { return _mm256_andnot_si256(mask, a); }
  static R Blend(R a, R b, R mask) { return _mm256_blendv_epi8(a, b, mask); }
  // The whole register shifted up by S bytes: each half shifted, the low
  // half's top bytes carried into the high half.
  template <unsigned S>
  static R Shift(R v) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 16 - S);
  }
  template <unsigned S>
  static R Up(R v, R below) {
    // The top S bytes of `below`, at the bottom of an otherwise zero register.
    const R top = _mm256_srli_si256(_mm256_permute2x128_si256(below, below, 0x81), 16 - S);
    return _mm256_or_si256(Shift<S>(v), top);
  }
  template <unsigned S>
  static R UpFrom(R v, const std::uint8_t* p) {
    return _mm256_or_si256(Shift<S>(v), _mm256_zextsi128_si256(Low16<S>(p)));
  }
  template <unsigned S>
  static R UpZero(R v) {
    return Shift<S>(v);
  }
  template <unsigned S, class At, class Keep>
  static R Gather(At at, Keep keep) {
    constexpr int kHalf = 16 / S;
    const __m128i lo = V16::Gather<S>(at, keep);
    const __m128i hi = V16::Gather<S>([&](int k) { return at(k + kHalf); }, [&](int k) { return keep(k + kHalf); });
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  }
  template <unsigned S, class At, class Keep>
  static void Scatter(R v, At at, Keep keep) {
    constexpr int kHalf = 16 / S;
    V16::Scatter<S>(_mm256_castsi256_si128(v), at, keep);
    V16::Scatter<S>(_mm256_extracti128_si256(v, 1), [&](int k) { return at(k + kHalf); },
                    [&](int k) { return keep(k + kHalf); });
  }
  // 32 x 32 bytes: the halves of rows r and r + 16 paired up first, so that
  // each 16-byte lane of registers 0-15 (columns 0-15) and of 16-31 (columns
  // 16-31) holds a 16 x 16 block, which the in-lane interleaving transposes.
  static R UnpackLow(R a, R b) { return _mm256_unpacklo_epi8(a, b); }
  static R UnpackHigh(R a, R b) { return _mm256_unpackhi_epi8(a, b); }
  static void Transpose(R* x) {
    for (int r = 0; r < 16; ++r) {
      const R low = _mm256_permute2x128_si256(x[r], x[r + 16], 0x20);
      const R high = _mm256_permute2x128_si256(x[r], x[r + 16], 0x31);
      x[r] = low;
      x[r + 16] = high;
    }
    V16::Transpose16<R, &UnpackLow, &UnpackHigh>(x);
    V16::Transpose16<R, &UnpackLow, &UnpackHigh>(x + 16);
  }
};
#endif

// Which predictors a wave's rows use, so that the others need not be worked out.
enum Uses { kPaethOnly = 0, kNoAvg = 1, kAll = 2 };

#if defined(__AVX512BW__) && defined(__AVX512VBMI__)
// 64-byte registers, for one-byte pixels only: a slot per row, byte permutes
// to move them, and Paeth's choices made in mask registers.
struct V64 {
  using R = __m512i;
  using Mask = __mmask64;  // a bit per byte
  static constexpr int kBytes = 64;
  static R Zero() { return _mm512_setzero_si512(); }
  static R Load(const void* p) { return _mm512_load_si512(p); }
  static R LoadU(const void* p) { return _mm512_loadu_si512(p); }
  static void StoreU(void* p, R v) { _mm512_storeu_si512(p, v); }
  static R Add(R a, R b) { return _mm512_add_epi8(a, b); }
  static R Or(R a, R b) { return _mm512_or_si512(a, b); }
  // Every slot from the slot before; slot 0 from the last byte of `below`.
  static R Shift(R v, R below) {
    const R from = _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42,
                                   41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21,
                                   20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 127);
    return _mm512_permutex2var_epi8(v, from, below);
  }
  template <unsigned S>
  static R Up(R v, R below) {
    static_assert(S == 1);
    return Shift(v, below);
  }
  template <unsigned S>
  static R UpFrom(R v, const std::uint8_t* p) {
    static_assert(S == 1);
    return Shift(v, _mm512_set1_epi8(static_cast<char>(p[0])));
  }
  template <unsigned S>
  static R UpZero(R v) {
    static_assert(S == 1);
    return Shift(v, Zero());
  }
  static R AbsDiff(R x, R y) { return _mm512_sub_epi8(_mm512_max_epu8(x, y), _mm512_min_epu8(x, y)); }
  // As Predict below, with the comparisons' outcomes in mask registers. The
  // other filters go through Paeth's choice too, with the distances forced
  // (one ternary-logic instruction each): Sub rows choose a, Up rows b, None
  // rows c made zero; Avg rows take their prediction afterwards.
  template <Uses kUses, class Masks>
  static R Predict(R a, R b, R c, const Masks& m) {
    R pa = AbsDiff(b, c), pb = AbsDiff(a, c);
    const Mask apart = _kxor_mask64(_mm512_cmpge_epu8_mask(a, c), _mm512_cmpge_epu8_mask(b, c));
    R pc = _mm512_mask_blend_epi8(apart, _mm512_adds_epu8(pa, pb), AbsDiff(pa, pb));
    if constexpr (kUses != kPaethOnly) {
      constexpr int kOrAndNot = 0x54;  // (x | y) & ~z of the operands x, y, z
      pa = _mm512_ternarylogic_epi32(pa, m.up_none, m.sub, kOrAndNot);
      pb = _mm512_ternarylogic_epi32(pb, m.sub_none, m.up, kOrAndNot);
      pc = _mm512_ternarylogic_epi32(pc, m.sub_up, m.none, kOrAndNot);
      c = _mm512_andnot_si512(m.none, c);
    }
    const Mask use_a = _mm512_mask_cmple_epu8_mask(_mm512_cmple_epu8_mask(pa, pb), pa, pc);
    const Mask use_b = _mm512_cmple_epu8_mask(pb, pc);
    R p = _mm512_mask_blend_epi8(use_a, _mm512_mask_blend_epi8(use_b, c, b), a);
    if constexpr (kUses == kAll) {
      // (a + b) / 2 rounded down: the rounded-up average less the carried bit.
      const R low = _mm512_and_si512(_mm512_xor_si512(a, b), _mm512_set1_epi8(1));
      p = _mm512_mask_mov_epi8(p, _mm512_movepi8_mask(m.avg), _mm512_sub_epi8(_mm512_avg_epu8(a, b), low));
    }
    return p;
  }
  // 64 x 64 bytes: first the 16-byte quarters of rows r, r + 16, r + 32 and
  // r + 48 traded among those four registers, so that each quarter of
  // registers 16q to 16q + 15 holds a 16 x 16 block of columns 16q to
  // 16q + 15, which the in-quarter interleaving transposes.
  static R UnpackLow(R a, R b) { return _mm512_unpacklo_epi8(a, b); }
  static R UnpackHigh(R a, R b) { return _mm512_unpackhi_epi8(a, b); }
  // Two 16-byte quarters of a, then two of b, as `imm` picks them.
  template <int imm>
  static R Quarters(R a, R b) {
    return _mm512_shuffle_i64x2(a, b, imm);
  }
  static void Transpose(R* x) {
    for (int r = 0; r < 16; ++r) {
      const R t0 = Quarters<0x44>(x[r], x[r + 16]), t1 = Quarters<0xEE>(x[r], x[r + 16]);
      const R t2 = Quarters<0x44>(x[r + 32], x[r + 48]), t3 = Quarters<0xEE>(x[r + 32], x[r + 48]);
      x[r] = Quarters<0x88>(t0, t2);
      x[r + 16] = Quarters<0xDD>(t0, t2);
      x[r + 32] = Quarters<0x88>(t1, t3);
      x[r + 48] = Quarters<0xDD>(t1, t3);
    }
    for (int q = 0; q < 4; ++q) V16::Transpose16<R, &UnpackLow, &UnpackHigh>(x + 16 * q);
  }
};
#endif

// |x - y| of unsigned bytes.
template <class V>
inline typename V::R AbsDiff(typename V::R x, typename V::R y) {
  return V::Or(V::SubsU(x, y), V::SubsU(y, x));
}

// x <= y of unsigned bytes, as a mask.
template <class V>
inline typename V::R LessEqual(typename V::R x, typename V::R y) {
  return V::Eq(V::MinU(x, y), x);
}

// Which predictor each slot's row uses, as byte masks (Paeth where none is set).
template <class V>
struct Masks {
  typename V::R none, sub, up, avg;
  typename V::R up_none, sub_none, sub_up;  // for 64-byte registers' Predict
};

// The prediction of every slot by its row's filter: a, b, (a + b) / 2 or
// Paeth's choice among a, b and c (ties favour a, then b).
template <class V, Uses kUses>
inline typename V::R Predict(typename V::R a, typename V::R b, typename V::R c, const Masks<V>& m) {
  using R = typename V::R;
  if constexpr (V::kBytes == 64) {
    return V::template Predict<kUses>(a, b, c, m);
  } else {
    const R pa = AbsDiff<V>(b, c), pb = AbsDiff<V>(a, c);
    // |a + b - 2c|: the sum of the two distances when a and b lie on the same
    // side of c, their difference otherwise. A sum above 255 saturates, which
    // leaves every comparison with pa and pb (at most 255) as it was.
    const R zero = V::Zero();
    const R a_ge_c = V::Eq(V::SubsU(c, a), zero);
    const R b_ge_c = V::Eq(V::SubsU(c, b), zero);
    const R pc = V::Blend(V::AddsU(pa, pb), AbsDiff<V>(pa, pb), V::Xor(a_ge_c, b_ge_c));
    const R use_a = V::And(LessEqual<V>(pa, pb), LessEqual<V>(pa, pc));
    R p = V::Blend(V::Blend(c, b, LessEqual<V>(pb, pc)), a, use_a);
    if constexpr (kUses == kPaethOnly) return p;
    p = V::Blend(p, a, m.sub);
    p = V::Blend(p, b, m.up);
    if constexpr (kUses == kAll) {
      // (a + b) / 2 rounded down: the rounded-up average less the carried bit.
      p = V::Blend(p, V::Sub(V::AvgU(a, b), V::And(V::Xor(a, b), V::One())), m.avg);
    }
    return V::AndNot(m.none, p);
  }
}

// A wave of up to G registers of kSlots = V::kBytes / S rows each. At step s,
// row r decodes its pixel s - r; its left neighbour is its own slot of the
// step before, its upper neighbours are the slot before it (the last slot of
// the register before, for a register's first slot) of the step before and
// of the step before that. So the G registers of a step depend only on the
// step before: G chains run side by side.
template <class V, unsigned B, unsigned S, int G>
class Wave {
 public:
  using R = typename V::R;
  static constexpr int kSlots = V::kBytes / S;
  static constexpr int kRows = G * kSlots;

  Wave(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n)
      : count_(count), prev_(prev), pixels_(static_cast<long>(n / B)) {
    alignas(64) std::uint8_t bytes[G][4][V::kBytes] = {};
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
      Masks<V>& m = masks_[g];
      m.none = V::Load(bytes[g][0]);
      m.sub = V::Load(bytes[g][1]);
      m.up = V::Load(bytes[g][2]);
      m.avg = V::Load(bytes[g][3]);
      if constexpr (V::kBytes == 64) {
        m.up_none = V::Or(m.up, m.none);
        m.sub_none = V::Or(m.sub, m.none);
        m.sub_up = V::Or(m.sub, m.up);
      }
    }
    uses_ = all_paeth ? kPaethOnly : any_avg ? kAll : kNoAvg;
    alignas(64) std::uint8_t keep[V::kBytes];
    for (int i = 0; i < V::kBytes; ++i) keep[i] = i % S >= B ? 0xFF : 0;  // bytes of the next pixel, written back as read
    keep_raw_ = V::Load(keep);
    for (int g = 0; g < G; ++g) cur_[g] = b_prev_[g] = V::Zero();
  }

  void Run() {
    if (pixels_ == 0) return;
    if constexpr (B == 1 && S == 1) {
      RunBlocks();
    } else {
      RunSteps();
    }
  }

 private:
  void RunSteps() {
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

  // The upper neighbours of register g's slots: the slot before, one step back.
  template <int Gi>
  R Above(long s) const {
    if constexpr (Gi > 0) return V::template Up<S>(cur_[Gi], cur_[Gi - 1]);
    return s < pixels_ ? V::template UpFrom<S>(cur_[0], prev_ + s * B) : V::template UpZero<S>(cur_[0]);
  }

  // Whether row r is inside itself at step s.
  bool Inside(int r, long s) const { return r < count_ && s >= r && s - r < pixels_; }

  // A step where some row has not started or has ended. Slots whose row is
  // outside it hold zeros: they are the left and above-left neighbours of the
  // pixels that start a row.
  void EdgeStep(long s) {
    R out[G], b[G];
    [&]<int... Gi>(std::integer_sequence<int, Gi...>) {
      ((b[Gi] = Above<Gi>(s)), ...);
      (EdgeGroup<Gi>(s, b[Gi], &out[Gi]), ...);
    }(std::make_integer_sequence<int, G>{});
    for (int g = 0; g < G; ++g) {
      cur_[g] = out[g];
      b_prev_[g] = b[g];
    }
  }

  template <int Gi>
  void EdgeGroup(long s, R b, R* out) {
    const auto at = [&](int k) { return data_[Gi * kSlots + k] + (s - Gi * kSlots - k) * B; };
    const auto inside = [&](int k) { return Inside(Gi * kSlots + k, s); };
    const R raw = V::template Gather<S>(at, inside);
    alignas(32) std::uint8_t active[V::kBytes] = {};
    for (int k = 0; k < kSlots; ++k)
      if (inside(k)) std::memset(active + k * S, 0xFF, S);
    *out = V::And(V::Add(raw, Predict<V, kAll>(cur_[Gi], b, b_prev_[Gi], masks_[Gi])), V::Load(active));
    const R store = S > B ? V::Blend(*out, raw, keep_raw_) : *out;
    V::template Scatter<S>(store, at, inside);
  }

  // The steps where every row of the wave is inside its row; returns the
  // first step after them. Row r's pixel s - r lies at a fixed distance from
  // row 0's pixel s, so one pointer walks the wave and each row is reached
  // through its distance. In a wave of fewer than kRows rows (kFull false)
  // the empty slots read the last row's bytes and store nothing: what they
  // work out feeds only slots after them.
  template <Uses kUses, bool kFull>
  long Steady(long s) {
    std::uint8_t* at = data_[0] + s * B;
    for (; s < pixels_; ++s, at += B) {
      R out[G], b[G];
      [&]<int... Gi>(std::integer_sequence<int, Gi...>) {
        ((b[Gi] = Above<Gi>(s)), ...);
        (Compute<kUses, kFull, Gi>(at, b[Gi], &out[Gi]), ...);
      }(std::make_integer_sequence<int, G>{});
      for (int g = 0; g < G; ++g) {
        cur_[g] = out[g];
        b_prev_[g] = b[g];
      }
    }
    return s;
  }

  // One-byte pixels, kSlots steps at a time: each row's kSlots bytes of a
  // block are loaded whole and transposed, so that register j holds every
  // row's byte of step s + j (what Gather collects byte by byte); the decoded
  // steps are transposed back and stored whole. A row's bytes of a block are
  // all decoded within it, and the rows above are read from registers, so
  // loading them all first changes nothing.
  void RunBlocks() {
    const long steps = pixels_ + count_ - 1;
    for (long s = 0; s < steps; s += kSlots) {
      if (s < count_ - 1 || s + kSlots > pixels_) {
        EdgeBlock(s);
      } else if (count_ == kRows) {
        uses_ == kPaethOnly ? InnerBlock<kPaethOnly, true>(s)
        : uses_ == kNoAvg   ? InnerBlock<kNoAvg, true>(s)
                            : InnerBlock<kAll, true>(s);
      } else {
        uses_ == kPaethOnly ? InnerBlock<kPaethOnly, false>(s)
        : uses_ == kNoAvg   ? InnerBlock<kNoAvg, false>(s)
                            : InnerBlock<kAll, false>(s);
      }
    }
  }

  // The steps from s to the block's end or `steps`, on the bytes in v.
  template <Uses kUses>
  void BlockSteps(long s, long steps, R (&v)[G][kSlots]) {
    for (int j = 0; j < kSlots && s + j < steps; ++j) {
      const long t = s + j;
      R b[G];
      [&]<int... Gi>(std::integer_sequence<int, Gi...>) {
        ((b[Gi] = Above<Gi>(t)), ...);
        ((v[Gi][j] = V::Add(v[Gi][j], Predict<V, kUses>(cur_[Gi], b[Gi], b_prev_[Gi], masks_[Gi]))), ...);
      }(std::make_integer_sequence<int, G>{});
      for (int g = 0; g < G; ++g) {
        cur_[g] = v[g][j];
        b_prev_[g] = b[g];
      }
    }
  }

  // A block where every row is inside itself throughout. Row r's pixel
  // s - r lies at a fixed distance from row 0's pixel s. In a wave of fewer
  // than kRows rows (kFull false) the empty slots read the last row's bytes
  // and store nothing: what they work out feeds only slots after them.
  template <Uses kUses, bool kFull>
  void InnerBlock(long s) {
    std::uint8_t* const at = data_[0] + s;
    R v[G][kSlots];
    for (int g = 0; g < G; ++g) {
      for (int k = 0; k < kSlots; ++k) {
        // The rows' next lines: as many streams as rows are more than the
        // processor's own prefetching follows.
        _mm_prefetch(reinterpret_cast<const char*>(at + offset_[g * kSlots + k] + 128), _MM_HINT_T0);
        v[g][k] = V::LoadU(at + offset_[g * kSlots + k]);
      }
      V::Transpose(v[g]);
    }
    BlockSteps<kUses>(s, s + kSlots, v);
    for (int g = 0; g < G; ++g) {
      V::Transpose(v[g]);
      for (int k = 0; k < kSlots; ++k)
        if (kFull || g * kSlots + k < count_) V::StoreU(at + offset_[g * kSlots + k], v[g][k]);
    }
  }

  // A block where some row has not started or has ended: the bytes each row
  // has in it go through a zeroed copy. A slot before its row starts stays
  // zero (its raw byte and all three neighbours are zero), which makes the
  // left and above-left neighbours of the row's first pixel zero; what a
  // slot works out after its row has ended feeds only slots past their ends.
  void EdgeBlock(long s) {
    alignas(64) std::uint8_t stage[kRows][kSlots] = {};
    long from[kRows], to[kRows];
    for (int r = 0; r < kRows; ++r) {
      from[r] = std::max<long>(s - r, 0);
      to[r] = r < count_ ? std::min<long>(s - r + kSlots, pixels_) : 0;
      if (from[r] < to[r]) std::memcpy(stage[r] + (from[r] - (s - r)), data_[r] + from[r], to[r] - from[r]);
    }
    R v[G][kSlots];
    for (int g = 0; g < G; ++g) {
      for (int k = 0; k < kSlots; ++k) v[g][k] = V::Load(stage[g * kSlots + k]);
      V::Transpose(v[g]);
    }
    BlockSteps<kAll>(s, pixels_ + count_ - 1, v);
    for (int g = 0; g < G; ++g) {
      V::Transpose(v[g]);
      for (int k = 0; k < kSlots; ++k) V::StoreU(stage[g * kSlots + k], v[g][k]);
    }
    for (int r = 0; r < kRows; ++r)
      if (from[r] < to[r]) std::memcpy(data_[r] + from[r], stage[r] + (from[r] - (s - r)), to[r] - from[r]);
  }

  template <Uses kUses, bool kFull, int Gi>
  void Compute(std::uint8_t* at, R b, R* out) {
    const std::ptrdiff_t* offset = offset_ + Gi * kSlots;
    const auto address = [&](int k) { return at + offset[k]; };
    const R raw = V::template Gather<S>(address, [](int) { return true; });
    *out = V::Add(raw, Predict<V, kUses>(cur_[Gi], b, b_prev_[Gi], masks_[Gi]));
    const R store = S > B ? V::Blend(*out, raw, keep_raw_) : *out;
    V::template Scatter<S>(store, address, [&](int k) { return kFull || Gi * kSlots + k < count_; });
  }

  int count_;
  const std::uint8_t* prev_;
  long pixels_;
  std::uint8_t* data_[kRows] = {};
  std::ptrdiff_t offset_[kRows] = {};  // from row 0's pixel s to row r's pixel s - r
  Masks<V> masks_[G];
  Uses uses_ = kAll;
  R keep_raw_;
  R cur_[G], b_prev_[G];
};

template <class V, unsigned B, unsigned S, int G>
void RunWave(std::uint8_t* const* rows, int count, const std::uint8_t* prev, std::size_t n) {
  Wave<V, B, S, G>(rows, count, prev, n).Run();
}

}  // namespace
}  // namespace vemora::png
