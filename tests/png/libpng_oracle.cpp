/*
 * Decodes a PNG through libpng into plain samples and then composes the expected picture pixel by
 * pixel, cropped to the canvas from the top left corner. Decode fills a Decoded with the rows and
 * copies of the palette, transparency and gamma chunks; OracleDraw alone interprets them. libpng
 * is asked only to unpack small samples and to undo interlacing, so scaling, gamma, colour keys
 * and blending all happen in OracleDraw.
 */
#include "libpng_oracle.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vemora::png::test {

namespace {

// libpng reports through these; the test only needs to know that it failed.
void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// Adding 255 before dividing by 256 keeps both ends exact: alpha 255 gives s and alpha 0 gives d.
// Black over white at alpha 128 gives (255 * 127 + 255) / 256 = 127.
int Blend(int s, int d, int a) { return (s * a + d * (255 - a) + 255) / 256; }

struct Decoded {
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0;
  std::vector<std::vector<png_byte>> rows;
  std::vector<png_color> palette;
  bool has_trns = false;
  std::vector<png_byte> trns_alpha;
  png_color_16 trns_colour{};
  bool has_gamma = false;
  png_fixed_point gamma = 0;
};

bool Decode(const std::string& path, Decoded& d) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  png_infop info = png_create_info_struct(png);
  // Locals touched after setjmp must be volatile or set before it.
  std::vector<png_bytep> pointers;
  // An error in any later libpng call jumps back here through QuietError, so this branch does the
  // cleanup for them all.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &d.w, &d.h, &d.depth, &d.colour, &interlace, nullptr, nullptr);
  if (d.depth < 8) png_set_packing(png);  // one raw sample a byte, not scaled
  // Must come before png_read_update_info, so that png_read_image merges the Adam7 passes into
  // whole rows.
  png_set_interlace_handling(png);
  // Chunks before the image data are the ones that count.
  png_colorp pal = nullptr;
  int npal = 0;
  if (png_get_PLTE(png, info, &pal, &npal) & PNG_INFO_PLTE) d.palette.assign(pal, pal + npal);
  png_bytep ta = nullptr;
  int nt = 0;
  png_color_16p tc = nullptr;
  if (png_get_tRNS(png, info, &ta, &nt, &tc) & PNG_INFO_tRNS) {
    d.has_trns = true;
    // Palette pictures carry a list of alphas, grey and RGB ones a single colour. Both are copied
    // because libpng frees its own with the read struct.
    if (ta) d.trns_alpha.assign(ta, ta + nt);
    if (tc) d.trns_colour = *tc;
  }
  if (png_get_gAMA_fixed(png, info, &d.gamma) & PNG_INFO_gAMA) d.has_gamma = true;
  png_read_update_info(png, info);
  // Asked after the update, so it counts unpacked samples: 10 pixels of 4 bits take 10 bytes, not
  // 5.
  const std::size_t rowbytes = png_get_rowbytes(png, info);
  d.rows.assign(d.h, std::vector<png_byte>(rowbytes));
  for (auto& r : d.rows) pointers.push_back(r.data());
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

}  // namespace

OracleResult OracleDraw(const std::string& path, int cw, int ch) {
  OracleResult r;
  Decoded d;
  if (!Decode(path, d)) return r;
  r.loaded = true;
  r.rgb.assign(static_cast<std::size_t>(cw) * ch * 3, 255);

  // Without a usable gamma value the table is the identity. A stored 100000 gives g = 1 and
  // exponent 1 / 2.2, so 64 becomes 136.
  int gamma[256];
  for (int v = 0; v < 256; ++v) {
    gamma[v] = v;
    if (d.has_gamma && d.gamma != 0) {
      const double g = d.gamma / 100000.0;
      gamma[v] = static_cast<int>(std::round(255.0 * std::pow(v / 255.0, 1.0 / (2.2 * g))));
    }
  }
  const bool wide = d.depth == 16;
  // The index counts samples, not bytes; 16-bit samples are stored high byte first.
  auto sample = [&](const std::vector<png_byte>& row, std::size_t i) -> int {
    return wide ? (row[2 * i] << 8) | row[2 * i + 1] : row[i];
  };
  auto high = [&](int v) { return wide ? v >> 8 : v; };

  // Palette transparency: exactly one entry below 255 makes its colour the key.
  int below = 0, key_index = -1;
  for (std::size_t i = 0; i < d.trns_alpha.size(); ++i)
    if (d.trns_alpha[i] < 255) ++below, key_index = static_cast<int>(i);
  const bool palette_key = d.colour == 3 && d.has_trns && below == 1;
  if (palette_key && key_index >= static_cast<int>(d.palette.size()) && cw > 0 && ch > 0) r.palette_error = true;

  for (png_uint_32 y = 0; y < d.h && y < static_cast<png_uint_32>(ch); ++y) {
    const auto& row = d.rows[y];
    for (png_uint_32 x = 0; x < d.w && x < static_cast<png_uint_32>(cw); ++x) {
      std::uint8_t* px = &r.rgb[(static_cast<std::size_t>(y) * cw + x) * 3];
      int rgb[3], alpha = 255;
      bool keyed = false;
      switch (d.colour) {
        case 0: {
          const int v = sample(row, x);
          keyed = d.has_trns && v == d.trns_colour.gray;
          // Low depths stretch to the full range: a 4-bit 5 becomes 5 * 255 / 15 = 85. The key is
          // compared before this, at full depth.
          const int level = wide ? v >> 8 : v * 255 / ((1 << d.depth) - 1);
          rgb[0] = rgb[1] = rgb[2] = gamma[level];
          break;
        }
        case 2: {
          const int s[3] = {sample(row, 3 * x), sample(row, 3 * x + 1), sample(row, 3 * x + 2)};
          keyed = d.has_trns && s[0] == d.trns_colour.red && s[1] == d.trns_colour.green && s[2] == d.trns_colour.blue;
          for (int k = 0; k < 3; ++k) rgb[k] = gamma[high(s[k])];
          break;
        }
        case 3: {
          const std::size_t idx = row[x];
          if (idx >= d.palette.size()) {
            // The pixel stays white and drawing goes on with the next one.
            r.palette_error = true;
            continue;
          }
          const png_color c = d.palette[idx];
          rgb[0] = gamma[c.red], rgb[1] = gamma[c.green], rgb[2] = gamma[c.blue];
          if (palette_key) {
            if (key_index < static_cast<int>(d.palette.size())) {
              const png_color k = d.palette[key_index];
              // Compared by colour, not index, so duplicate palette entries vanish too.
              keyed = c.red == k.red && c.green == k.green && c.blue == k.blue;
            }
          } else if (d.has_trns && idx < d.trns_alpha.size()) {
            // Entries past the end of the list stay opaque.
            alpha = d.trns_alpha[idx];
          }
          break;
        }
        case 4:
          // Grey with alpha bypasses the gamma table, unlike the other colour types.
          rgb[0] = rgb[1] = rgb[2] = high(sample(row, 2 * x));
          alpha = high(sample(row, 2 * x + 1));
          break;
        default:
          for (int k = 0; k < 3; ++k) rgb[k] = gamma[high(sample(row, 4 * x + k))];
          alpha = high(sample(row, 4 * x + 3));
          break;
      }
      if (keyed) continue;
      for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(Blend(rgb[k], px[k], alpha));
    }
  }
  return r;
}

const char* OracleMissing() { return nullptr; }

}  // namespace vemora::png::test
