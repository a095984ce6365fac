// Writes the sample map: a 3000 x 3000 calibration picture of the world frame
// itself, so the pointer readout can be checked by eye. Axes run through the
// origin (pixel 1500, 1500), a grid line every 500 world units carries its
// world coordinate, and small ticks mark every 100 units along the axes.
//   make-sample-map [OUT.png]        (default examples/Map.png)
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pngwrite/png_write.h"

namespace {

constexpr int kSize = 3000;    // the map surface's side
constexpr int kCentre = 1500;  // pixel of the world origin on both axes
constexpr int kScale = 2;      // world units a pixel
constexpr int kGridStep = 250; // pixels between grid lines (500 world units)
constexpr int kTickStep = 50;  // pixels between axis ticks (100 world units)

// Palette entries, in the order they are written to PLTE.
enum Ink : std::uint8_t { kPaper, kQuadrantA, kQuadrantB, kGrid, kTick, kAxis, kText, kInkCount };
constexpr std::array<std::array<std::uint8_t, 3>, kInkCount> kPalette = {{
    {255, 255, 255},  // paper
    {244, 248, 255},  // faint blue: quadrants with x and y of the same sign
    {255, 249, 240},  // faint orange: quadrants with mixed signs
    {170, 190, 220},  // grid lines
    {90, 90, 90},     // axis ticks
    {200, 30, 30},    // axes
    {20, 20, 20},     // labels
}};

int WorldX(int px) { return (px - kCentre) * kScale; }
int WorldY(int py) { return (kCentre - py) * kScale; }

// A 5 x 7 font for the characters the labels use; each row's low five bits,
// the leftmost pixel in bit 4.
constexpr int kGlyphW = 5, kGlyphH = 7;
const std::uint8_t* Glyph(char c) {
  static const std::uint8_t kDigits[10][kGlyphH] = {
      {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
      {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
      {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
      {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
      {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
      {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
      {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
      {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
      {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
      {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
  };
  static const std::uint8_t kMinus[kGlyphH] = {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};
  static const std::uint8_t kX[kGlyphH] = {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11};
  static const std::uint8_t kY[kGlyphH] = {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E};
  static const std::uint8_t kEquals[kGlyphH] = {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00};
  static const std::uint8_t kBlank[kGlyphH] = {};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '-') return kMinus;
  if (c == 'x') return kX;
  if (c == 'y') return kY;
  if (c == '=') return kEquals;
  return kBlank;
}

class Picture {
 public:
  Picture() : px_(static_cast<std::size_t>(kSize) * kSize, kPaper) {}

  void Set(int x, int y, Ink ink) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) px_[static_cast<std::size_t>(y) * kSize + x] = ink;
  }
  void Fill(int x0, int y0, int x1, int y1, Ink ink) {  // [x0, x1) x [y0, y1)
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, ink);
  }

  static int TextWidth(const std::string& s, int scale) {
    return s.empty() ? 0 : static_cast<int>(s.size()) * (kGlyphW + 1) * scale - scale;
  }
  static int TextHeight(int scale) { return kGlyphH * scale; }

  // Text with its top-left corner at (x, y); labels sit beside the lines,
  // never on them.
  void Text(int x, int y, const std::string& s, int scale) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::uint8_t* g = Glyph(s[i]);
      const int gx = x + static_cast<int>(i) * (kGlyphW + 1) * scale;
      for (int row = 0; row < kGlyphH; ++row)
        for (int col = 0; col < kGlyphW; ++col)
          if (g[row] & (0x10 >> col)) Fill(gx + col * scale, y + row * scale, gx + (col + 1) * scale, y + (row + 1) * scale, kText);
    }
  }

  std::vector<vemora::pngwrite::Bytes> Rows() const {
    std::vector<vemora::pngwrite::Bytes> rows;
    rows.reserve(kSize);
    for (int y = 0; y < kSize; ++y)
      rows.emplace_back(px_.begin() + static_cast<long>(y) * kSize, px_.begin() + static_cast<long>(y + 1) * kSize);
    return rows;
  }

 private:
  std::vector<std::uint8_t> px_;
};

void Draw(Picture& p) {
  constexpr int kScaleText = 3;
  // Quadrant tints: x and y of the same sign blue, mixed signs orange.
  p.Fill(0, 0, kCentre, kCentre, kQuadrantB);
  p.Fill(kCentre, 0, kSize, kCentre, kQuadrantA);
  p.Fill(0, kCentre, kCentre, kSize, kQuadrantA);
  p.Fill(kCentre, kCentre, kSize, kSize, kQuadrantB);

  // Grid every 500 world units; line k sits on pixel k * 250, which is a
  // multiple of 500 in world units on both axes.
  for (int g = 0; g < kSize; g += kGridStep) {
    p.Fill(g, 0, g + 1, kSize, kGrid);
    p.Fill(0, g, kSize, g + 1, kGrid);
  }

  // Axes, one pixel wide, exactly on the origin's row and column.
  p.Fill(kCentre, 0, kCentre + 1, kSize, kAxis);
  p.Fill(0, kCentre, kSize, kCentre + 1, kAxis);

  // Ticks every 100 world units along both axes, longer at the grid lines.
  for (int t = 0; t < kSize; t += kTickStep) {
    const int half = t % kGridStep == 0 ? 12 : 6;
    p.Fill(t, kCentre - half, t + 1, kCentre + half + 1, kTick);
    p.Fill(kCentre - half, t, kCentre + half + 1, t + 1, kTick);
  }
  p.Fill(kCentre, kCentre - 12, kCentre + 1, kCentre + 13, kAxis);
  p.Fill(kCentre - 12, kCentre, kCentre + 13, kCentre + 1, kAxis);

  const int h = Picture::TextHeight(kScaleText);
  const int gap = 6;
  // Numbers under the x axis and right of the y axis, next to their grid
  // line; along the edges the same numbers named "x=" (top and bottom) and
  // "y=" (left and right), so they read right wherever the view is scrolled.
  // The axis labels at the top and left edge are left to the edge labels.
  for (int g = 0; g < kSize; g += kGridStep) {
    const std::string xs = std::to_string(WorldX(g));
    const std::string ys = std::to_string(WorldY(g));
    if (g == kCentre) {
      p.Text(kCentre + 16, kCentre + 16, "0", kScaleText);
    } else if (g != 0) {
      p.Text(g + gap, kCentre + 16, xs, kScaleText);
      p.Text(kCentre + 16, g + gap, ys, kScaleText);
    }
    p.Text(g + gap, gap + 1, "x=" + xs, kScaleText);
    p.Text(g + gap, kSize - h - gap, "x=" + xs, kScaleText);
    if (g != 0) p.Text(gap + 1, g + gap, "y=" + ys, kScaleText);  // the corner holds "x=-3000"
    p.Text(kSize - Picture::TextWidth("y=" + ys, kScaleText) - gap, g + gap, "y=" + ys, kScaleText);
  }
  // Axis names near the positive ends.
  p.Text(kSize - Picture::TextWidth("x", 4) - 40, kCentre - 4 * kGlyphH - 16, "x", 4);
  p.Text(kCentre - Picture::TextWidth("y", 4) - 16, 50, "y", 4);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "examples/Map.png";
  Picture picture;
  Draw(picture);

  vemora::pngwrite::Header h;
  h.width = kSize;
  h.height = kSize;
  h.bit_depth = 8;
  h.colour_type = 3;
  vemora::pngwrite::Extras extras;
  for (const auto& c : kPalette) extras.plte.insert(extras.plte.end(), c.begin(), c.end());
  const vemora::pngwrite::Bytes file = vemora::pngwrite::Encode(h, picture.Rows(), extras, 5, 9);
  if (!vemora::pngwrite::WriteFile(out, file)) {
    std::perror(out.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes\n", out.c_str(), file.size());
  return 0;
}
