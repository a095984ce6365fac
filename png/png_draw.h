// Drawing decoded rows onto the RGB canvas: the transparency kinds (none,
// colour key, per-pixel alpha), 16-bit samples reduced to their high byte and
// the gAMA mapping, all resolved into small look-up tables before the first row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemora::png {

// What the chunks before the image data said.
struct PictureInfo {
  std::uint8_t colour_type = 0;
  std::uint8_t bit_depth = 0;
  const std::uint8_t* plte = nullptr;  // 3 bytes an entry
  int plte_entries = 0;                // 0: no PLTE
  const std::uint8_t* trns = nullptr;
  int trns_length = -1;                // -1: no tRNS
  std::uint32_t gama = 0;              // 0: no gAMA (or a gAMA of 0, which maps nothing)
};

// The look-up tables a row is drawn with.
struct DrawTables {
  std::uint8_t gamma[256];  // the gAMA mapping of 8-bit levels (identity without gAMA)
  // Indexed pictures (palette, and grey up to 8 bits read as an index of its
  // levels): colour and alpha of every index, and which indices exist.
  std::uint8_t rgb[256][4];      // 4 bytes an entry, so one store writes a pixel
  std::uint8_t alpha[256];
  int entries = 0;               // the indices below this exist, no other
  std::uint8_t channel[3][256];  // rgb by channel, for look-ups many pixels at a time
  // Blending with an entry's alpha a: new = (premul + d * inverse) div 256,
  // premul = s * a + 255 and inverse = 255 - a.
  std::uint16_t premul[256][3];
  std::uint8_t inverse[256];
  // Colour key of grey and RGB pictures, compared with the file's samples at
  // their full bit depth (grey uses key[0]).
  bool has_key = false;
  std::uint16_t key[3] = {0, 0, 0};
};

// Orders the stores of the rows drawn past the caches before whatever this
// thread does next, such as handing the canvas on.
void SettleDrawing();

class RowDrawer {
 public:
  // Prepares the tables. Returns false when drawing must fail whatever the
  // pixels: the colour key names a palette entry the palette does not have.
  // With `onto_white`, every pixel is known to be drawn onto white, so an
  // indexed picture's every colour, transparency resolved, is worked out once.
  bool Setup(const PictureInfo& info, bool onto_white = false);

  // Draws `count` pixels of an unfiltered row (samples as in the file) onto
  // dst, one pixel every `step` bytes. Returns false when a pixel's palette
  // index lies beyond the palette (the other pixels are drawn). Some rows are
  // written past the caches: call SettleDrawing before another thread reads
  // the canvas.
  bool Draw(const std::uint8_t* src, std::uint32_t count, std::uint8_t* dst, std::size_t step) const {
    return draw_(t_, src, count, dst, step);
  }

  // Whether Draw sets every pixel it is given, whatever the canvas held
  // there (no transparency left to resolve against it).
  bool covers() const { return covers_; }

  using DrawFn = bool (*)(const DrawTables&, const std::uint8_t*, std::uint32_t, std::uint8_t*, std::size_t);

 private:
  DrawFn draw_ = nullptr;
  bool covers_ = false;
  DrawTables t_;
};

}  // namespace vemora::png
