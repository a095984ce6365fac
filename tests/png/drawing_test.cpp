// How pixels reach the canvas: copied, keyed out or blended, with 16-bit
// samples reduced and gAMA applied, clipped at the canvas edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "libpng_oracle.h"
#include "instruction_levels.h"
#include "test_pictures.h"

namespace vemora::png::test {
namespace {

using pngwrite::Encode;
using pngwrite::Extras;
using pngwrite::Header;

std::vector<std::uint8_t> Px(const TestCanvas& c, int x, int y) { return {c.At(x, y), c.At(x, y) + 3}; }
using Rgb = std::vector<std::uint8_t>;

TEST(Drawing, PerPixelAlphaBlendsAgainstTheCanvas) {
  const Header h{4, 1, 8, 6};
  const std::vector<Bytes> rows = {{10, 20, 30, 0, 10, 20, 30, 255, 0, 0, 0, 128, 200, 100, 50, 64}};
  TestCanvas white(4, 1);
  ASSERT_TRUE(Draw(Encode(h, rows), white).ok());
  EXPECT_EQ(Px(white, 0, 0), (Rgb{255, 255, 255}));  // alpha 0 leaves it white
  EXPECT_EQ(Px(white, 1, 0), (Rgb{10, 20, 30}));     // alpha 255 gives the colour exactly
  EXPECT_EQ(Px(white, 2, 0), (Rgb{127, 127, 127}));  // black at 128
  // (200*64 + 255*191 + 255) / 256 = 241, (100*64 + 48960) / 256 = 216, (50*64 + 48960) / 256 = 203
  EXPECT_EQ(Px(white, 3, 0), (Rgb{241, 216, 203}));

  TestCanvas grey(4, 1, 100);  // what the canvas holds is what is blended with
  ASSERT_TRUE(Draw(Encode(h, rows), grey).ok());
  EXPECT_EQ(Px(grey, 0, 0), (Rgb{100, 100, 100}));
  EXPECT_EQ(Px(grey, 2, 0), (Rgb{50, 50, 50}));  // (100*127 + 255) / 256
}

TEST(Drawing, SixteenBitSamplesDrawTheirHighByte) {
  const Header h{2, 1, 16, 6};
  const std::vector<Bytes> rows = {{0x12, 0xFF, 0x34, 0x00, 0x56, 0x99, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0x80, 0xFF}};
  TestCanvas c(2, 1);
  ASSERT_TRUE(Draw(Encode(h, rows), c).ok());
  EXPECT_EQ(Px(c, 0, 0), (Rgb{0x12, 0x34, 0x56}));
  EXPECT_EQ(Px(c, 1, 0), (Rgb{127, 127, 127}));  // alpha 0x80FF counts as 128
}

TEST(Drawing, RgbColourKeyLeavesTheCanvasWhite) {
  const Header h{3, 1, 8, 2};
  Extras e;
  e.trns = {0, 0, 0, 255, 0, 0};  // pure green
  const std::vector<Bytes> rows = {{0, 255, 0, 0, 254, 0, 9, 8, 7}};
  TestCanvas c(3, 1, 40);
  ASSERT_TRUE(Draw(Encode(h, rows, e), c).ok());
  EXPECT_EQ(Px(c, 0, 0), (Rgb{40, 40, 40}));  // keyed out: the canvas as it was
  EXPECT_EQ(Px(c, 1, 0), (Rgb{0, 254, 0}));
  EXPECT_EQ(Px(c, 2, 0), (Rgb{9, 8, 7}));
}

TEST(Drawing, SixteenBitColourKeyMatchesAllSixteenBits) {
  const Header h{2, 1, 16, 2};
  Extras e;
  e.trns = {0, 0, 0xFF, 0xFF, 0, 0};
  const std::vector<Bytes> rows = {{0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFE, 0, 0}};
  TestCanvas c(2, 1);
  ASSERT_TRUE(Draw(Encode(h, rows, e), c).ok());
  EXPECT_EQ(Px(c, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Px(c, 1, 0), (Rgb{0, 255, 0}));  // same high bytes, other colour: drawn
}

TEST(Drawing, GreyLevelsOfLowDepthsSpanTheFullRange) {
  const Header h{4, 1, 2, 0};
  Extras e;
  e.trns = {0, 2};  // the level 2 (170) is the key
  TestCanvas c(4, 1, 7);
  ASSERT_TRUE(Draw(Encode(h, {{0b00011011}}, e), c).ok());
  EXPECT_EQ(Px(c, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Px(c, 1, 0), (Rgb{85, 85, 85}));
  EXPECT_EQ(Px(c, 2, 0), (Rgb{7, 7, 7}));
  EXPECT_EQ(Px(c, 3, 0), (Rgb{255, 255, 255}));
}

Bytes PaletteFile(const Bytes& trns, std::uint32_t width, const Bytes& row, int depth = 8) {
  const Header h{width, 1, static_cast<std::uint8_t>(depth), 3};
  Extras e;
  e.plte = {10, 20, 30, 40, 50, 60, 10, 20, 30, 70, 80, 90};  // entries 0 and 2 share a colour
  e.trns = trns;
  return Encode(h, {row}, e);
}

TEST(Drawing, PaletteWithOneTransparentEntryKeysItsColour) {
  TestCanvas c(4, 1);
  ASSERT_TRUE(Draw(PaletteFile({255, 255, 0}, 4, {0, 1, 2, 3}), c).ok());
  // The key is entry 2's colour, which entry 0 shares.
  EXPECT_EQ(Px(c, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Px(c, 1, 0), (Rgb{40, 50, 60}));
  EXPECT_EQ(Px(c, 2, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Px(c, 3, 0), (Rgb{70, 80, 90}));
}

TEST(Drawing, PaletteKeyEntryAboveZeroIsStillTheKey) {
  TestCanvas c(2, 1);
  ASSERT_TRUE(Draw(PaletteFile({255, 128}, 2, {1, 3}), c).ok());
  EXPECT_EQ(Px(c, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Px(c, 1, 0), (Rgb{70, 80, 90}));
}

TEST(Drawing, PaletteWithSeveralAlphasBlendsEachEntry) {
  TestCanvas c(4, 1);
  // Entries past the end of tRNS count as 255.
  ASSERT_TRUE(Draw(PaletteFile({0, 128}, 4, {0, 1, 2, 3}), c).ok());
  EXPECT_EQ(Px(c, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Px(c, 1, 0), (Rgb{147, 152, 157}));  // (40*128 + 255*127 + 255) / 256 ...
  EXPECT_EQ(Px(c, 2, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(Px(c, 3, 0), (Rgb{70, 80, 90}));
}

TEST(Drawing, PaletteIndexBeyondThePaletteFailsTheDrawingOnceLoaded) {
  const Bytes file = PaletteFile({}, 3, {0, 4, 1});
  TestCanvas c(3, 1);
  const Outcome out = Draw(file, c);
  EXPECT_EQ(out.load, Error::kNone);
  EXPECT_EQ(out.draw, Error::kNoSuchPaletteEntry);
  EXPECT_EQ(Message(out), "There is no such palette entry.");
}

TEST(Drawing, ColourKeyBeyondThePaletteFailsTheDrawing) {
  const Bytes file = PaletteFile({255, 255, 255, 255, 0}, 2, {0, 1});
  TestCanvas c(2, 1);
  const Outcome out = Draw(file, c);
  EXPECT_EQ(out.load, Error::kNone);
  EXPECT_EQ(out.draw, Error::kNoSuchPaletteEntry);
}

TEST(Drawing, PaletteIndexOutsideTheCanvasIsNotDrawnSoNotAFailure) {
  TestCanvas c(2, 1);
  EXPECT_TRUE(Draw(PaletteFile({}, 3, {0, 1, 9}), c).ok());
}

TEST(Drawing, LaterLoadFailureWinsOverADrawingFailure) {
  Bytes file = PaletteFile({}, 3, {0, 4, 1});
  file.resize(file.size() - 12);  // IEND gone: the file ends where it should be
  TestCanvas c(3, 1);
  const Outcome out = Draw(file, c);
  EXPECT_EQ(out.load, Error::kUnexpectedEof);
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(Message(out),
            "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the file.");
}

TEST(Drawing, GammaMapsColourButNeverAlpha) {
  Extras e;
  e.gama = 45455;  // 1 / 2.2: the mapping is v -> 255 * (v / 255)^(1 / (2.2 * 0.45455))
  TestCanvas rgb(1, 1);
  ASSERT_TRUE(Draw(Encode(Header{1, 1, 8, 2}, {{0, 128, 255}}, e), rgb).ok());
  EXPECT_EQ(Px(rgb, 0, 0), (Rgb{0, 128, 255}));
  e.gama = 100000;  // exponent 1 / 2.2
  ASSERT_TRUE(Draw(Encode(Header{1, 1, 8, 2}, {{0, 128, 64}}, e), rgb).ok());
  EXPECT_EQ(Px(rgb, 0, 0), (Rgb{0, 186, 136}));
  // RGBA: colour mapped, alpha 128 as it is: (186*128 + 255*127 + 255) / 256.
  TestCanvas rgba(1, 1);
  ASSERT_TRUE(Draw(Encode(Header{1, 1, 8, 6}, {{0, 128, 64, 128}}, e), rgba).ok());
  EXPECT_EQ(Px(rgba, 0, 0), (Rgb{127, 220, 195}));
  // Grey with alpha keeps its grey levels.
  TestCanvas ga(1, 1);
  ASSERT_TRUE(Draw(Encode(Header{1, 1, 8, 4}, {{128, 255}}, e), ga).ok());
  EXPECT_EQ(Px(ga, 0, 0), (Rgb{128, 128, 128}));
  // Grey without alpha and palette entries are mapped.
  TestCanvas grey(1, 1);
  ASSERT_TRUE(Draw(Encode(Header{1, 1, 8, 0}, {{128}}, e), grey).ok());
  EXPECT_EQ(Px(grey, 0, 0), (Rgb{186, 186, 186}));
  Extras p = e;
  p.plte = {128, 64, 0};
  TestCanvas pal(1, 1);
  ASSERT_TRUE(Draw(Encode(Header{1, 1, 8, 3}, {{0}}, p), pal).ok());
  EXPECT_EQ(Px(pal, 0, 0), (Rgb{186, 136, 0}));
}

TEST(Drawing, GammaOfZeroMapsNothing) {
  const Header h{1, 1, 8, 2};
  Bytes file = pngwrite::Encode(h, {{0, 128, 64}});
  // gAMA 0 inserted after IHDR (the writer leaves out a zero gAMA).
  Bytes g;
  pngwrite::AppendChunk(g, "gAMA", {0, 0, 0, 0});
  file.insert(file.begin() + 33, g.begin(), g.end());
  TestCanvas c(1, 1);
  ASSERT_TRUE(Draw(file, c).ok());
  EXPECT_EQ(Px(c, 0, 0), (Rgb{0, 128, 64}));
}

// Every format, plain and Adam7, on a canvas that clips it: the top-left part
// lands unchanged, nothing lands elsewhere.
struct ClipCase {
  std::uint8_t colour_type, depth, interlace;
};

class Clipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, OnlyTheTopLeftPartLands) {
  const ClipCase p = GetParam();
  Header h{45, 29, p.depth, p.colour_type, 0, 0, p.interlace};
  Extras e;
  if (p.colour_type == 3) e.plte = Bytes(256 * 3, 0), e.plte[3] = 1;
  for (std::size_t i = 0; i < e.plte.size(); ++i) e.plte[i] = static_cast<std::uint8_t>(i * 31);
  const Bytes file = PatternFile(h, e, 5);
  TestCanvas full(60, 40);
  ASSERT_TRUE(Draw(file, full).ok());
  // The whole picture is what the independent decoder makes of it.
  if (!OracleMissing()) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vemora_clip_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                               std::to_string(p.colour_type) + "_" + std::to_string(p.depth) + "_" + std::to_string(p.interlace) + ".png")).string();
    ASSERT_TRUE(pngwrite::WriteFile(path, file));
    const OracleResult want = OracleDraw(path, 60, 40);
    std::filesystem::remove(path);
    ASSERT_TRUE(want.loaded);
    ASSERT_EQ(full.pixels, want.rgb);
  }
  for (const auto& [w, h2] : {std::pair{17, 9}, std::pair{45, 29}, std::pair{1, 1}, std::pair{44, 40}}) {
    TestCanvas part(w, h2);
    ASSERT_TRUE(Draw(file, part).ok());
    for (int y = 0; y < h2; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(Px(part, x, y), Px(full, x, y)) << x << "," << y << " on " << w << "x" << h2;
  }
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if (x >= 45 || y >= 29) {
        ASSERT_EQ(Px(full, x, y), (Rgb{255, 255, 255})) << x << "," << y;
      }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Clipping,
    ::testing::Values(ClipCase{0, 1, 0}, ClipCase{0, 2, 1}, ClipCase{0, 4, 0}, ClipCase{0, 8, 1}, ClipCase{0, 16, 0},
                      ClipCase{2, 8, 0}, ClipCase{2, 8, 1}, ClipCase{2, 16, 1}, ClipCase{3, 1, 1}, ClipCase{3, 4, 0},
                      ClipCase{3, 8, 1}, ClipCase{4, 8, 0}, ClipCase{4, 16, 1}, ClipCase{6, 8, 1}, ClipCase{6, 16, 0}),
    [](const ::testing::TestParamInfo<ClipCase>& i) {
      return "type" + std::to_string(i.param.colour_type) + "_depth" + std::to_string(i.param.depth) +
             (i.param.interlace ? "_adam7" : "");
    });

TEST(Drawing, OpaquePictureFillsItsOwnRectangleOfTheSurface) {
  const Header h{1000, 800, 8, 2};
  const auto rows = PatternRows(h);
  TestCanvas c(3000, 3000);
  ASSERT_TRUE(Draw(Encode(h, rows, {}, 4, 1), c).ok());
  for (int y = 0; y < 3000; y += 7)
    for (int x = 0; x < 3000; x += 3) {
      const Rgb want = (x < 1000 && y < 800) ? Rgb(rows[y].begin() + 3 * x, rows[y].begin() + 3 * x + 3) : Rgb{255, 255, 255};
      ASSERT_EQ(Px(c, x, y), want) << x << "," << y;
    }
  EXPECT_EQ(Px(c, 999, 799), Rgb(rows[799].begin() + 2997, rows[799].end()));
  EXPECT_EQ(Px(c, 1000, 799), (Rgb{255, 255, 255}));
  EXPECT_EQ(Px(c, 999, 800), (Rgb{255, 255, 255}));
}

TEST(Drawing, LargerPictureIsClippedToTheSurface) {
  const Header h{4000, 3500, 8, 2};
  const auto rows = PatternRows(h);
  TestCanvas c(3000, 3000);
  const Outcome out = Draw(Encode(h, rows, {}, 4, 1), c);
  ASSERT_TRUE(out.ok()) << Message(out);
  EXPECT_EQ(out.width, 4000u);
  EXPECT_EQ(out.height, 3500u);
  for (int y = 0; y < 3000; y += 5)
    for (int x = 0; x < 3000; x += 3) ASSERT_EQ(Px(c, x, y), Rgb(rows[y].begin() + 3 * x, rows[y].begin() + 3 * x + 3)) << x << "," << y;
  EXPECT_EQ(Px(c, 2999, 2999), Rgb(rows[2999].begin() + 8997, rows[2999].begin() + 9000));
}

}  // namespace
}  // namespace vemora::png::test

namespace vemora::png::test {
namespace {

TEST(Drawing, RowsFollowTheCanvasStrideAndLeaveThePaddingAlone) {
  const Header h{9, 5, 8, 2, 0, 0, 1};
  const auto rows = PatternRows(h);
  const std::size_t stride = 9 * 3 + 5;
  std::vector<std::uint8_t> pixels(stride * 5, 77);
  Canvas c{pixels.data(), stride, 9, 5};
  const Bytes file = Encode(h, rows);
  ASSERT_TRUE(LoadAndDrawMemory(file.data(), file.size(), &c).ok());
  for (int y = 0; y < 5; ++y) {
    EXPECT_TRUE(std::equal(rows[y].begin(), rows[y].end(), pixels.begin() + y * stride)) << y;
    EXPECT_TRUE(std::all_of(pixels.begin() + y * stride + 27, pixels.begin() + (y + 1) * stride, [](std::uint8_t v) { return v == 77; }));
  }
}

}  // namespace
}  // namespace vemora::png::test

namespace vemora::png::test {
namespace {

// Every width from 1 to 40 (any remainder of the wide paths' groups), plain and
// interlaced, onto a canvas whose every byte differs and whose row padding must
// stay as it was. Alpha comes in runs of 0, 255 and values between, shifted
// by one pixel a row, so runs start and end at every offset of a group.
struct WideCase {
  std::uint8_t colour_type;
  std::uint8_t interlace;
};
class WideRows : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideRows, EveryPixelFollowsThePlainRule) {
  static const std::uint8_t kAlphaRuns[][2] = {{255, 9}, {0, 8}, {170, 3}, {255, 16}, {1, 1}, {0, 2},
                                               {254, 1}, {255, 7}, {0, 17}, {128, 5}, {255, 1}, {0, 1}};
  std::vector<std::uint8_t> alphas;
  for (const auto& run : kAlphaRuns) alphas.insert(alphas.end(), run[1], run[0]);

  const bool rgba = GetParam().colour_type == 6;
  const int channels = rgba ? 4 : 1;
  const int height = 9;
  for (int width = 1; width <= 40; ++width) {
    const Header h{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, GetParam().colour_type,
                   0, 0, GetParam().interlace};
    std::vector<Bytes> rows(height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < channels; ++k)
          rows[y].push_back(k == 3 ? alphas[(x + y) % alphas.size()] : static_cast<std::uint8_t>(x * 37 + y * 11 + k * 89));

    const std::size_t stride = static_cast<std::size_t>(width) * 3 + 7;
    std::vector<std::uint8_t> pixels(stride * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13 + 5);
    std::vector<std::uint8_t> expected = pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* s = rows[y].data() + x * channels;
        std::uint8_t* d = expected.data() + y * stride + x * 3;
        for (int k = 0; k < 3; ++k) {
          if (!rgba) {
            d[k] = s[0];
            continue;
          }
          const unsigned a = s[3];
          d[k] = static_cast<std::uint8_t>((s[k] * a + d[k] * (255u - a) + 255u) / 256u);
        }
      }

    Canvas c{pixels.data(), stride, width, height};
    const Bytes file = Encode(h, rows);
    ASSERT_TRUE(LoadAndDrawMemory(file.data(), file.size(), &c).ok()) << width;
    for (int y = 0; y < height; ++y)
      for (std::size_t i = 0; i < stride; ++i)
        ASSERT_EQ(pixels[y * stride + i], expected[y * stride + i])
            << "width " << width << ", row " << y << ", byte " << i << (i >= width * 3u ? " (padding)" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Drawing, WideRows,
                         ::testing::Values(WideCase{6, 0}, WideCase{6, 1}, WideCase{0, 0}, WideCase{0, 1}),
                         [](const auto& info) {
                           return std::string(info.param.colour_type == 6 ? "Rgba8" : "Grey8") +
                                  (info.param.interlace ? "Adam7" : "");
                         });

}  // namespace
}  // namespace vemora::png::test

namespace vemora::png::test {
namespace {

// A blank canvas (its memory holding anything) ends as a canvas made white
// first would: rows the picture reaches are white under it, rows below it
// and columns beside it white. Row padding stays as it was.
TEST(Drawing, BlankCanvasEndsAsAWhiteOne) {
  const Header cases[] = {
      {23, 17, 8, 6, 0, 0, 0},  // alpha, narrower and lower than the canvas
      {23, 17, 8, 6, 0, 0, 1},  // Adam7: passes share canvas rows
      {50, 40, 8, 2, 0, 0, 0},  // larger than the canvas
      {23, 17, 8, 2, 0, 0, 1},  // opaque, narrower: only beside it is made white
      {3, 1, 8, 4, 0, 0, 1},    // grey with alpha, a single row
  };
  for (const Header& h : cases) {
    SCOPED_TRACE(testing::Message() << h.width << "x" << h.height << " type " << int{h.colour_type}
                                    << " interlace " << int{h.interlace});
    const Bytes file = PatternFile(h);
    TestCanvas white(31, 29);
    ASSERT_TRUE(Draw(file, white).ok());
    const std::size_t stride = 31 * 3 + 7;
    std::vector<std::uint8_t> memory(stride * 29, 0x5A);
    Canvas blank{memory.data(), stride, 31, 29};
    blank.blank = true;
    ASSERT_TRUE(LoadAndDrawMemory(file.data(), file.size(), &blank).ok());
    for (int y = 0; y < 29; ++y) {
      EXPECT_TRUE(std::equal(white.At(0, y), white.At(0, y) + 31 * 3, memory.begin() + y * stride)) << y;
      EXPECT_TRUE(std::all_of(memory.begin() + y * stride + 31 * 3, memory.begin() + (y + 1) * stride,
                              [](std::uint8_t v) { return v == 0x5A; }));
    }
  }
}

}  // namespace
}  // namespace vemora::png::test

namespace vemora::png::test {
namespace {

// Palette rows as wide as several rounds of the widest look-up and narrower,
// with palettes of several sizes (on both sides of each size the look-up
// changes at), their indices all within the palette or running past its end
// (which fails the drawing), each entry's alpha its own, onto a blank canvas
// (every colour resolved onto white once) and onto a grey one (blended pixel
// by pixel); with every instruction set the processor offers.
class PaletteRows : public test::OnEveryInstructionLevel {};

// One case of the table below: draws three rows and checks every pixel.
void DrawPaletteRows(int entries, bool within, std::uint32_t width, bool alpha, bool blank) {
  const std::uint32_t height = 3;
  Extras e;
  for (int i = 0; i < entries; ++i) {
    const std::uint8_t c[3] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 13 + 1)};
    e.plte.insert(e.plte.end(), c, c + 3);
    if (alpha && i < 200) e.trns.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 255 : i * 37));
  }
  std::vector<Bytes> rows(height);
  bool missing = false;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      rows[y].push_back(static_cast<std::uint8_t>((x * 5 + y * 67) % (within ? entries : 256)));
      missing = missing || rows[y].back() >= entries;
    }
  const Bytes file = Encode(Header{width, height, 8, 3}, rows, e);

  const int w = static_cast<int>(width) + 2, h = static_cast<int>(height);
  const std::uint8_t under = blank ? 255 : 100;
  std::vector<std::uint8_t> memory(static_cast<std::size_t>(w) * h * 3, blank ? 0x5A : under);
  Canvas c{memory.data(), static_cast<std::size_t>(w) * 3, w, h};
  c.blank = blank;
  const Outcome out = LoadAndDrawMemory(file.data(), file.size(), &c);
  EXPECT_EQ(out.load, Error::kNone);
  EXPECT_EQ(out.draw, missing ? Error::kNoSuchPaletteEntry : Error::kNone);
  if (missing) return;  // a failed drawing is not shown
  for (std::uint32_t y = 0; y < height; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t want[3] = {under, under, under};
      if (x < static_cast<int>(width)) {
        const int i = rows[y][x];
        const unsigned a = i < static_cast<int>(e.trns.size()) ? e.trns[i] : 255;
        for (int k = 0; k < 3; ++k)
          want[k] = static_cast<std::uint8_t>((e.plte[3 * i + k] * a + under * (255 - a) + 255) / 256);
      }
      const std::uint8_t* got = memory.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      ASSERT_TRUE(std::equal(want, want + 3, got))
          << "pixel " << x << "," << y << ": " << int{got[0]} << " " << int{got[1]} << " " << int{got[2]};
    }
}

TEST_P(PaletteRows, EveryIndexDrawsItsEntry) {
  for (int entries : {1, 15, 64, 65, 100, 128, 129, 255, 256})
    for (bool within : {true, false})
      for (std::uint32_t width : {1u, 63u, 64u, 65u, 130u, 200u})
        for (bool alpha : {false, true})
          for (bool blank : {true, false}) {
            SCOPED_TRACE(testing::Message() << entries << " entries, width " << width << (alpha ? ", alpha" : "")
                                            << (blank ? ", blank canvas" : ", grey canvas")
                                            << (within ? "" : ", indices past the palette"));
            DrawPaletteRows(entries, within, width, alpha, blank);
            if (HasFatalFailure()) return;
          }
}

INSTANTIATE_TEST_SUITE_P(Isa, PaletteRows, test::kEveryInstructionLevel, test::InstructionLevelName);

// Long palette rows whose starts fall on each of the 64 byte offsets of a
// cache line (an odd stride walks them all), so that every split between
// the bytes before a line's start, the whole lines and the rest is drawn;
// the bytes between the rows must stay as they were. An index beyond the
// palette is caught wherever it stands in a row.
class LongPaletteRows : public test::OnEveryInstructionLevel {};

TEST_P(LongPaletteRows, LandWhereverTheyStartOnALine) {
  const std::uint32_t width = 300, height = 64;
  const std::size_t stride = width * 3 + 5;
  for (int bad_x : {-1, 0, 150, 299}) {
    SCOPED_TRACE(testing::Message() << "index beyond the palette at " << bad_x);
    Extras e;
    for (int i = 0; i < 200; ++i) {
      const std::uint8_t c[3] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i * 13 + 1)};
      e.plte.insert(e.plte.end(), c, c + 3);
    }
    std::vector<Bytes> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) rows[y].push_back(static_cast<std::uint8_t>((x * 3 + y * 7) % 200));
    if (bad_x >= 0) rows[height / 2][bad_x] = 250;
    const Bytes file = Encode(Header{width, height, 8, 3}, rows, e);

    std::vector<std::uint8_t> memory(stride * height);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 13 + 5);
    std::vector<std::uint8_t> want = memory;
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        std::copy_n(e.plte.begin() + 3 * rows[y][x], 3, want.begin() + y * stride + x * 3);
    Canvas c{memory.data(), stride, static_cast<int>(width), static_cast<int>(height)};
    const Outcome out = LoadAndDrawMemory(file.data(), file.size(), &c);
    EXPECT_EQ(out.load, Error::kNone);
    if (bad_x >= 0) {
      EXPECT_EQ(out.draw, Error::kNoSuchPaletteEntry);
      continue;
    }
    ASSERT_EQ(out.draw, Error::kNone);
    for (std::size_t i = 0; i < memory.size(); ++i)
      ASSERT_EQ(memory[i], want[i]) << "row " << i / stride << ", byte " << i % stride;
  }
}

INSTANTIATE_TEST_SUITE_P(Isa, LongPaletteRows, test::kEveryInstructionLevel, test::InstructionLevelName);

}  // namespace
}  // namespace vemora::png::test
