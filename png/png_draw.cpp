#include "png_draw.h"

#include <cmath>
#include <cstring>

#include "instructions.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VEMORA_DRAW_SSSE3 1
#include <immintrin.h>
#endif

namespace vemora::png {

namespace {

#if defined(VEMORA_DRAW_SSSE3)
// Where each byte of three 64-byte stores comes from: byte o of 192 is
// channel o % 3 of pixel o / 3. Red and green come from one two-register
// permute (green as indices 64 and up), blue is laid over the bytes whose
// bit is set in the mask.
struct Interleave {
  std::uint8_t red_green[3][64];
  std::uint8_t blue[3][64];
  std::uint64_t blue_bytes[3];
};
constexpr Interleave MakeInterleave() {
  Interleave m{};
  for (int part = 0; part < 3; ++part)
    for (int i = 0; i < 64; ++i) {
      const int o = 64 * part + i, pixel = o / 3, channel = o % 3;
      m.red_green[part][i] = static_cast<std::uint8_t>(channel == 1 ? 64 + pixel : pixel);
      m.blue[part][i] = static_cast<std::uint8_t>(pixel);
      if (channel == 2) m.blue_bytes[part] |= std::uint64_t{1} << i;
    }
  return m;
}
constexpr Interleave kInterleave = MakeInterleave();

// The first n of a register's 64 bytes (all of them from 64 on).
inline __mmask64 FirstBytes(std::uint32_t n) { return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1; }

#define VEMORA_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define VEMORA_VBMI VEMORA_VBMI_TARGET __attribute__((always_inline)) inline

// Indexed colours onto RGB, 64 pixels a round. A channel's table takes
// `Parts` registers of 64 entries, as few as the palette needs: one byte
// permute looks an index up in one, a two-register permute in two, and with
// four the index's top bit chooses between two such. Fewer registers use
// fewer of an index's bits, so an index beyond the palette may draw another
// entry's colour; it fails the drawing, which is then not shown.
template <int Parts>
struct VbmiLookUp {
  __m512i table[3][Parts];
  __m512i red_green[3], blue[3];
  __m512i entries;
  bool checked;
};

// The RGB triples of 64 indices, as three 64-byte parts.
template <int Parts>
VEMORA_VBMI void LookUpRound(const VbmiLookUp<Parts>& l, __m512i index, __m512i out[3]) {
  __m512i c[3];
  for (int k = 0; k < 3; ++k) {
    if constexpr (Parts == 1) {
      // The zero-masked form: GCC 12 warns of the plain one's undefined source.
      c[k] = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, l.table[k][0]);
    } else if constexpr (Parts == 2) {
      c[k] = _mm512_permutex2var_epi8(l.table[k][0], index, l.table[k][1]);
    } else {
      c[k] = _mm512_mask_blend_epi8(_mm512_movepi8_mask(index),
                                    _mm512_permutex2var_epi8(l.table[k][0], index, l.table[k][1]),
                                    _mm512_permutex2var_epi8(l.table[k][2], index, l.table[k][3]));
    }
  }
  for (int part = 0; part < 3; ++part) {
    const __m512i rg = _mm512_permutex2var_epi8(c[0], l.red_green[part], c[1]);
    out[part] = _mm512_mask_permutexvar_epi8(rg, kInterleave.blue_bytes[part], l.blue[part], c[2]);
  }
}

// The first n of 64 pixels (n from 1 to 64), through masked loads and stores:
// masked-off bytes are neither read nor written.
template <int Parts>
VEMORA_VBMI void MaskedRound(const VbmiLookUp<Parts>& l, const std::uint8_t* src, std::uint32_t n,
                             std::uint8_t* dst, __mmask64* missing) {
  const __mmask64 in = FirstBytes(n);
  const __m512i index = _mm512_maskz_loadu_epi8(in, src);
  if (l.checked) *missing |= _mm512_mask_cmpge_epu8_mask(in, index, l.entries);
  __m512i out[3];
  LookUpRound(l, index, out);
  for (std::uint32_t part = 0; part < 3 && 64 * part < 3 * n; ++part)
    _mm512_mask_storeu_epi8(dst + 64 * part, FirstBytes(3 * n - 64 * part), out[part]);
}

// Rows from this long on are streamed (see DrawIndexedVbmiWith): one
// aligning round and at least one whole one.
constexpr std::uint32_t kStreamedRow = 128;

// `bad` is set when a pixel has no entry.
template <int Parts>
VEMORA_VBMI void DrawIndexedVbmiWith(const DrawTables& t, const std::uint8_t* src, std::uint32_t count,
                                     std::uint8_t* dst, bool* bad) {
  VbmiLookUp<Parts> l;
  for (int k = 0; k < 3; ++k)
    for (int q = 0; q < Parts; ++q) l.table[k][q] = _mm512_loadu_si512(t.channel[k] + 64 * q);
  for (int part = 0; part < 3; ++part) {
    l.red_green[part] = _mm512_loadu_si512(kInterleave.red_green[part]);
    l.blue[part] = _mm512_loadu_si512(kInterleave.blue[part]);
  }
  l.entries = _mm512_set1_epi8(static_cast<char>(t.entries));
  l.checked = t.entries < 256;
  __mmask64 missing = 0;
  std::uint32_t i = 0;
  if (count >= kStreamedRow) {
    // A long row goes past the caches, in whole aligned 64-byte lines that
    // are written without being read first: a map's canvas is tens of
    // megabytes, written once, and its lines would otherwise be fetched (from
    // memory, or from the other processor's cache) only to be overwritten.
    // SettleDrawing orders these stores. First the pixels before the first
    // one that starts a line: with 3 bytes a pixel, pixel k starts one where
    // 3k = -dst (mod 64), so k = -dst * 43 (mod 64), as 3 * 43 = 1 (mod 64).
    const auto to_line = static_cast<std::uint32_t>((0 - reinterpret_cast<std::uintptr_t>(dst)) & 63);
    const std::uint32_t k = to_line * 43 & 63;
    if (k > 0) MaskedRound(l, src, k, dst, &missing);
    i = k;
    dst += 3 * k;
    for (; i + 64 <= count; i += 64, dst += 192) {
      const __m512i index = _mm512_loadu_si512(src + i);
      if (l.checked) missing |= _mm512_cmpge_epu8_mask(index, l.entries);
      __m512i out[3];
      LookUpRound(l, index, out);
      for (int part = 0; part < 3; ++part) _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + 64 * part), out[part]);
    }
  }
  for (; i < count; i += 64, dst += 192) MaskedRound(l, src + i, count - i < 64 ? count - i : 64, dst, &missing);
  if (missing) *bad = true;
}

// Small palettes are common on maps (a few dozen colours), and a look-up in
// one register takes one permute a channel instead of three.
VEMORA_VBMI_TARGET void DrawIndexedVbmi(
    const DrawTables& t, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst, bool* bad) {
  if (t.entries <= 64)
    DrawIndexedVbmiWith<1>(t, src, count, dst, bad);
  else if (t.entries <= 128)
    DrawIndexedVbmiWith<2>(t, src, count, dst, bad);
  else
    DrawIndexedVbmiWith<4>(t, src, count, dst, bad);
}
#endif

// new = (s * a + d * (255 - a) + 255) div 256; exact for a = 0 (d) and a = 255 (s),
// so it runs without branches on every pixel.
inline std::uint8_t Blend(unsigned s, unsigned d, unsigned a) {
  return static_cast<std::uint8_t>((s * a + d * (255u - a) + 255u) >> 8);
}

inline unsigned Sample(const std::uint8_t* p, std::uint32_t i, int depth) {
  const std::size_t bit = static_cast<std::size_t>(i) * depth;
  return (p[bit >> 3] >> (8 - depth - static_cast<int>(bit & 7))) & ((1u << depth) - 1);
}

// Palette pictures and grey pictures of up to 8 bits. An index beyond the
// palette draws black and fails the drawing as a whole; no branch per pixel,
// and no check at all where every index the depth allows exists.
template <int Depth, bool Blended, bool Checked>
bool DrawIndexed(const DrawTables& t, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
                 std::size_t step) {
  bool bad = false;
  std::uint32_t i = 0;
#if defined(VEMORA_DRAW_SSSE3)
  if (Depth == 8 && !Blended && step == 3 && UseAvx512Vbmi()) {
    DrawIndexedVbmi(t, src, count, dst, &bad);
    return !bad;
  }
#endif
  if (!Blended && step == 3) {
    // Four-byte stores, each overwritten in its last byte by the next pixel;
    // the last pixel gets three, so nothing past it is touched.
    for (; i + 1 < count; ++i, dst += 3) {
      const unsigned idx = Depth == 8 ? src[i] : Sample(src, i, Depth);
      if constexpr (Checked) bad |= idx >= static_cast<unsigned>(t.entries);
      std::memcpy(dst, t.rgb[idx], 4);
    }
  }
  for (; i < count; ++i, dst += step) {
    const unsigned idx = Depth == 8 ? src[i] : Sample(src, i, Depth);
    if constexpr (Checked) bad |= idx >= static_cast<unsigned>(t.entries);
    if constexpr (Blended) {
      const std::uint16_t* p = t.premul[idx];
      const unsigned inv = t.inverse[idx];
      dst[0] = static_cast<std::uint8_t>((p[0] + dst[0] * inv) >> 8);
      dst[1] = static_cast<std::uint8_t>((p[1] + dst[1] * inv) >> 8);
      dst[2] = static_cast<std::uint8_t>((p[2] + dst[2] * inv) >> 8);
    } else {
      dst[0] = t.rgb[idx][0];
      dst[1] = t.rgb[idx][1];
      dst[2] = t.rgb[idx][2];
    }
  }
  return !bad;
}

// Opaque 8-bit grey without gAMA: every level is its own colour, so the row
// is only spread to three bytes a pixel.
void SpreadGreyScalar(const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst) {
  for (std::uint32_t i = 0; i < count; ++i) dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = src[i];
}

#if defined(VEMORA_DRAW_SSSE3)
// Sixteen pixels a round: three byte shuffles make 48 bytes of canvas.
__attribute__((target("ssse3"))) void SpreadGreySsse3(const std::uint8_t* src, std::uint32_t count,
                                                       std::uint8_t* dst) {
  const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  std::uint32_t i = 0;
  for (; i + 16 <= count; i += 16, dst += 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, s0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_shuffle_epi8(v, s1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_shuffle_epi8(v, s2));
  }
  SpreadGreyScalar(src + i, count - i, dst);
}

// Bytes of two registers by index (-128: zero).
__attribute__((target("ssse3"))) inline __m128i Pick(__m128i lo, __m128i hi, __m128i from_lo, __m128i from_hi) {
  return _mm_or_si128(_mm_shuffle_epi8(lo, from_lo), _mm_shuffle_epi8(hi, from_hi));
}

// Blends eight RGBA pixels onto 24 bytes of canvas as two overlapping
// 16-byte halves (bytes 0-15 and 8-23), both loaded before either is stored;
// the shuffles line colour and alpha up with the canvas bytes.
__attribute__((target("ssse3"))) void BlendEightSsse3(const std::uint8_t* src, std::uint8_t* dst) {
  constexpr char X = -128;  // a shuffle index that gives 0
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
  const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 8));
  const __m128i s0 = Pick(lo, hi, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, X, X, X, X),
                                  _mm_setr_epi8(X, X, X, X, X, X, X, X, X, X, X, X, 0, 1, 2, 4));
  const __m128i a0 = Pick(lo, hi, _mm_setr_epi8(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, X, X, X, X),
                                  _mm_setr_epi8(X, X, X, X, X, X, X, X, X, X, X, X, 3, 3, 3, 7));
  const __m128i s1 = Pick(lo, hi, _mm_setr_epi8(10, 12, 13, 14, X, X, X, X, X, X, X, X, X, X, X, X),
                                  _mm_setr_epi8(X, X, X, X, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14));
  const __m128i a1 = Pick(lo, hi, _mm_setr_epi8(11, 15, 15, 15, X, X, X, X, X, X, X, X, X, X, X, X),
                                  _mm_setr_epi8(X, X, X, X, 3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15));
  // (s * a + d * (255 - a) + 255) >> 8 in 16-bit lanes; at most 65280.
  const auto blend = [](__m128i sv, __m128i av, __m128i dv) {
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(255);
    const __m128i iv = _mm_xor_si128(av, _mm_set1_epi8(-1));
    const auto half = [&](__m128i sh, __m128i ah, __m128i dh, __m128i ih) {
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(sh, ah), _mm_mullo_epi16(dh, ih));
      return _mm_srli_epi16(_mm_add_epi16(sum, round), 8);
    };
    const __m128i l = half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(av, zero), _mm_unpacklo_epi8(dv, zero),
                           _mm_unpacklo_epi8(iv, zero));
    const __m128i h = half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(av, zero), _mm_unpackhi_epi8(dv, zero),
                           _mm_unpackhi_epi8(iv, zero));
    return _mm_packus_epi16(l, h);
  };
  const __m128i r0 = blend(s0, a0, d0), r1 = blend(s1, a1, d1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), r1);
}

#endif

bool DrawGrey8Copy(const DrawTables& t, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
                   std::size_t step) {
  if (step != 3) return DrawIndexed<8, false, false>(t, src, count, dst, step);
#if defined(VEMORA_DRAW_SSSE3)
  if (UseSsse3()) {
    SpreadGreySsse3(src, count, dst);
    return true;
  }
#endif
  SpreadGreyScalar(src, count, dst);
  return true;
}

bool DrawGrey16(const DrawTables& t, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
                std::size_t step) {
  for (std::uint32_t i = 0; i < count; ++i, src += 2, dst += step) {
    if (t.has_key && ((src[0] << 8) | src[1]) == t.key[0]) continue;
    dst[0] = dst[1] = dst[2] = t.gamma[src[0]];
  }
  return true;
}

// RGB, 1 or 2 bytes a sample.
template <int Bytes>
bool DrawRgb(const DrawTables& t, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
             std::size_t step) {
  constexpr int kPixel = 3 * Bytes;
  for (std::uint32_t i = 0; i < count; ++i, src += kPixel, dst += step) {
    if (t.has_key) {
      unsigned r = src[0], g = src[Bytes], b = src[2 * Bytes];
      if constexpr (Bytes == 2) {
        r = (r << 8) | src[1];
        g = (g << 8) | src[3];
        b = (b << 8) | src[5];
      }
      if (r == t.key[0] && g == t.key[1] && b == t.key[2]) continue;
    }
    dst[0] = t.gamma[src[0]];
    dst[1] = t.gamma[src[Bytes]];
    dst[2] = t.gamma[src[2 * Bytes]];
  }
  return true;
}

// Opaque 8-bit RGB without gAMA: the row is the canvas row.
bool DrawRgb8Copy(const DrawTables&, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
                  std::size_t step) {
  if (step == 3) {
    std::memcpy(dst, src, static_cast<std::size_t>(count) * 3);
    return true;
  }
  for (std::uint32_t i = 0; i < count; ++i, src += 3, dst += step) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
  return true;
}

// Grey with alpha: grey levels are not gamma mapped.
template <int Bytes>
bool DrawGreyAlpha(const DrawTables&, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
                   std::size_t step) {
  for (std::uint32_t i = 0; i < count; ++i, src += 2 * Bytes, dst += step) {
    const unsigned s = src[0], a = src[Bytes];
    dst[0] = Blend(s, dst[0], a);
    dst[1] = Blend(s, dst[1], a);
    dst[2] = Blend(s, dst[2], a);
  }
  return true;
}

// 8-bit RGBA without gAMA. Maps are mostly runs of opaque pixels and of
// holes, so eight pixels' alpha are looked at together: all 255 copies the
// colours, all 0 leaves the canvas, anything else is blended pixel by pixel.
bool DrawRgba8(const DrawTables&, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
               std::size_t step) {
#if defined(VEMORA_DRAW_SSSE3)
  const bool vector_blend = step == 3 && UseSsse3();
#endif
  std::uint32_t i = 0;
  for (; i + 8 <= count; i += 8, src += 32, dst += 8 * step) {
    unsigned all = 255, any = 0;
    for (int k = 0; k < 8; ++k) {
      all &= src[4 * k + 3];
      any |= src[4 * k + 3];
    }
    if (any == 0) continue;
    if (all == 255) {
      if (step == 3) {
        // Four-byte stores, the last pixel three: nothing past the group is
        // touched, since the next group may blend with what lies there.
        for (int k = 0; k < 7; ++k) std::memcpy(dst + 3 * k, src + 4 * k, 4);
        std::memcpy(dst + 21, src + 28, 3);
      } else {
        for (int k = 0; k < 8; ++k) std::memcpy(dst + k * step, src + 4 * k, 3);
      }
      continue;
    }
#if defined(VEMORA_DRAW_SSSE3)
    if (vector_blend) {
      BlendEightSsse3(src, dst);
      continue;
    }
#endif
    for (int k = 0; k < 8; ++k) {
      const std::uint8_t* s = src + 4 * k;
      std::uint8_t* d = dst + k * step;
      const unsigned a = s[3];
      d[0] = Blend(s[0], d[0], a);
      d[1] = Blend(s[1], d[1], a);
      d[2] = Blend(s[2], d[2], a);
    }
  }
  for (; i < count; ++i, src += 4, dst += step) {
    const unsigned a = src[3];
    dst[0] = Blend(src[0], dst[0], a);
    dst[1] = Blend(src[1], dst[1], a);
    dst[2] = Blend(src[2], dst[2], a);
  }
  return true;
}

// Mapped: with a gAMA mapping (without one, the samples are used as they are).
template <int Bytes, bool Mapped>
bool DrawRgba(const DrawTables& t, const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst,
              std::size_t step) {
  for (std::uint32_t i = 0; i < count; ++i, src += 4 * Bytes, dst += step) {
    const unsigned a = src[3 * Bytes];
    unsigned r = src[0], g = src[Bytes], b = src[2 * Bytes];
    if constexpr (Mapped) r = t.gamma[r], g = t.gamma[g], b = t.gamma[b];
    dst[0] = Blend(r, dst[0], a);
    dst[1] = Blend(g, dst[1], a);
    dst[2] = Blend(b, dst[2], a);
  }
  return true;
}

template <int Depth>
RowDrawer::DrawFn Indexed(bool blended, bool checked) {
  if (checked) return blended ? &DrawIndexed<Depth, true, true> : &DrawIndexed<Depth, false, true>;
  return blended ? &DrawIndexed<Depth, true, false> : &DrawIndexed<Depth, false, false>;
}

// `entries`: how many indices exist (a depth's every index, for grey).
RowDrawer::DrawFn IndexedFor(int depth, bool blended, int entries) {
  const bool checked = entries < (1 << depth);
  switch (depth) {
    case 1: return Indexed<1>(blended, checked);
    case 2: return Indexed<2>(blended, checked);
    case 4: return Indexed<4>(blended, checked);
    default: return Indexed<8>(blended, checked);
  }
}

}  // namespace

void SettleDrawing() {
#if defined(VEMORA_DRAW_SSSE3)
  _mm_sfence();
#endif
}

bool RowDrawer::Setup(const PictureInfo& info, bool onto_white) {
  // Display gamma 2.2: v -> 255 * (v / 255)^(1 / (2.2 * g)), g = gAMA / 100000.
  const bool mapped = info.gama != 0;
  for (int v = 0; v < 256; ++v) {
    if (!mapped) {
      t_.gamma[v] = static_cast<std::uint8_t>(v);
      continue;
    }
    const double g = info.gama / 100000.0;
    const double out = 255.0 * std::pow(v / 255.0, 1.0 / (2.2 * g));
    const long r = std::lround(out);
    t_.gamma[v] = static_cast<std::uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
  }
  std::memset(t_.alpha, 255, sizeof t_.alpha);
  std::memset(t_.rgb, 0, sizeof t_.rgb);
  t_.entries = 0;
  t_.has_key = false;

  const int depth = info.bit_depth;
  bool ok = true;
  switch (info.colour_type) {
    case 0: {
      // A grey tRNS names one level at the picture's own depth.
      const bool key = info.trns_length == 2;
      const unsigned key_level = key ? (info.trns[0] << 8) | info.trns[1] : 0;
      if (depth == 16) {
        t_.has_key = key;
        t_.key[0] = static_cast<std::uint16_t>(key_level);
        draw_ = &DrawGrey16;
        break;
      }
      const unsigned levels = 1u << depth;
      t_.entries = static_cast<int>(levels);
      for (unsigned v = 0; v < levels; ++v) {
        const std::uint8_t g = t_.gamma[v * 255 / (levels - 1)];
        t_.rgb[v][0] = t_.rgb[v][1] = t_.rgb[v][2] = g;
        if (key && v == key_level) t_.alpha[v] = 0;
      }
      draw_ = (depth == 8 && !key && !mapped) ? &DrawGrey8Copy
                                              : IndexedFor(depth, key && !onto_white, static_cast<int>(levels));
      break;
    }
    case 2: {
      t_.has_key = info.trns_length == 6;
      if (t_.has_key)
        for (int k = 0; k < 3; ++k) t_.key[k] = static_cast<std::uint16_t>((info.trns[2 * k] << 8) | info.trns[2 * k + 1]);
      if (depth == 16)
        draw_ = &DrawRgb<2>;
      else
        draw_ = (!t_.has_key && !mapped) ? &DrawRgb8Copy : &DrawRgb<1>;
      break;
    }
    case 3: {
      t_.entries = info.plte_entries;
      for (int i = 0; i < info.plte_entries; ++i) {
        for (int k = 0; k < 3; ++k) t_.rgb[i][k] = t_.gamma[info.plte[3 * i + k]];
      }
      bool blended = false;
      if (info.trns_length >= 0) {
        int below = 0, which = -1;
        for (int i = 0; i < info.trns_length; ++i)
          if (info.trns[i] < 255) {
            ++below;
            which = i;
          }
        if (below == 1) {
          // Colour key: the one entry below 255 names the key colour, whatever
          // its alpha, and every entry of that very colour leaves the canvas
          // as it was (the key is a colour, not an index).
          if (which >= info.plte_entries) {
            ok = false;
          } else {
            const std::uint8_t* key = info.plte + 3 * which;
            for (int i = 0; i < info.plte_entries; ++i)
              if (std::memcmp(info.plte + 3 * i, key, 3) == 0) t_.alpha[i] = 0;
          }
        } else {
          // Per-pixel alpha; entries past the end of tRNS count as 255.
          for (int i = 0; i < info.trns_length && i < 256; ++i) t_.alpha[i] = info.trns[i];
        }
        blended = true;
      }
      draw_ = IndexedFor(depth, blended && !onto_white, info.plte_entries);
      break;
    }
    case 4:
      draw_ = depth == 16 ? &DrawGreyAlpha<2> : &DrawGreyAlpha<1>;
      break;
    default:
      if (depth == 16)
        draw_ = mapped ? &DrawRgba<2, true> : &DrawRgba<2, false>;
      else
        draw_ = mapped ? &DrawRgba<1, true> : &DrawRgba8;
      break;
  }
  covers_ = draw_ == &DrawGrey8Copy || draw_ == &DrawRgb8Copy ||
            ((draw_ == &DrawRgb<1> || draw_ == &DrawRgb<2> || draw_ == &DrawGrey16) && !t_.has_key) ||
            (info.colour_type == 3 && (info.trns_length < 0 || onto_white)) ||
            (info.colour_type == 0 && depth < 16 && (info.trns_length != 2 || onto_white));
  for (int i = 0; i < 256; ++i) {
    const unsigned a = t_.alpha[i];
    for (int k = 0; k < 3; ++k) t_.premul[i][k] = static_cast<std::uint16_t>(t_.rgb[i][k] * a + 255u);
    t_.inverse[i] = static_cast<std::uint8_t>(255u - a);
    // Onto white, an index's colour is the same wherever it stands.
    if (onto_white)
      for (int k = 0; k < 3; ++k) t_.rgb[i][k] = Blend(t_.rgb[i][k], 255, a);
    for (int k = 0; k < 3; ++k) t_.channel[k][i] = t_.rgb[i][k];
  }
  return ok;
}

}  // namespace vemora::png
