#include "map_surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

// In the sanitizer build an impossible request gives nullptr, as it does in
// every other build, instead of stopping the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace vemora {
namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels BlackPixels(const MapSurface& s) {
  Pixels out;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const Rgb c = s.Pixel(x, y);
      if (c == Rgb{0, 0, 0}) {
        out.insert({x, y});
      } else {
        EXPECT_EQ(c, (Rgb{255, 255, 255})) << x << "," << y;
      }
    }
  return out;
}

Pixels Row(int x0, int x1, int y) {  // x0..x1 inclusive
  Pixels p;
  for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}

Pixels Column(int x, int y0, int y1) {
  Pixels p;
  for (int y = y0; y <= y1; ++y) p.insert({x, y});
  return p;
}

Pixels Join(Pixels a, const Pixels& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(MapSurface, NewSurfaceIsWhiteWithPenAtOrigin) {
  for (auto [w, h] : {std::pair{105, 105}, std::pair{3000, 3000}, std::pair{1, 1}}) {
    auto s = MapSurface::Create(w, h);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Width(), w);
    EXPECT_EQ(s->Height(), h);
    EXPECT_EQ(s->Stride() % 4, 0u);
    EXPECT_GE(s->Stride(), static_cast<std::size_t>(w) * 3);
    EXPECT_EQ(s->Position(), (PixelPos{0, 0}));
    for (int y : {0, h / 2, h - 1})
      for (int x : {0, w / 2, w - 1}) EXPECT_EQ(s->Pixel(x, y), (Rgb{255, 255, 255}));
  }
}

TEST(MapSurface, RefusesImpossibleSizes) {
  EXPECT_FALSE(MapSurface::Create(0, 10));
  EXPECT_FALSE(MapSurface::Create(10, 0));
  EXPECT_FALSE(MapSurface::Create(-1, 10));
}

TEST(MapSurface, MemoryThatCannotBeHadGivesNoSurface) {
  // About 1.4e19 bytes: within size_t, beyond any address space.
  EXPECT_FALSE(MapSurface::Create(INT_MAX, INT_MAX));
}

// One path on a 700 x 500 surface, press by press: each segment paints its
// start pixel and leaves its end for the next one.
TEST(MapSurfaceLines, PathPaintsStartAndLeavesEnd) {
  auto s = MapSurface::Create(700, 500);
  ASSERT_TRUE(s);
  s->MoveTo({100, 200});  // the first press only places the pen
  EXPECT_TRUE(BlackPixels(*s).empty());

  s->LineTo({300, 200});
  Pixels expected = Row(100, 299, 200);
  EXPECT_EQ(BlackPixels(*s), expected);
  EXPECT_EQ(s->Position(), (PixelPos{300, 200}));

  s->LineTo({300, 200});  // to the same pixel: nothing
  EXPECT_EQ(BlackPixels(*s), expected);

  s->LineTo({300, 400});
  expected = Join(expected, Column(300, 200, 399));
  EXPECT_EQ(BlackPixels(*s), expected);
  EXPECT_EQ(s->Pixel(300, 400), (Rgb{255, 255, 255}));

  s->LineTo({600, 400});
  expected = Join(expected, Row(300, 599, 400));
  EXPECT_EQ(BlackPixels(*s), expected);
}

TEST(MapSurfaceLines, DiagonalFromTheOriginOfANewSurface) {
  auto s = MapSurface::Create(3000, 3000);
  ASSERT_TRUE(s);
  s->LineTo({1500, 1500});
  Pixels expected;
  for (int i = 0; i < 1500; ++i) expected.insert({i, i});
  EXPECT_EQ(BlackPixels(*s), expected);
}

TEST(MapSurfaceLines, SlantedLinesAreConnectedAndReversible) {
  const struct {
    PixelPos a, b;
  } cases[] = {{{10, 10}, {50, 23}}, {{50, 23}, {10, 10}}, {{5, 90}, {17, 3}}, {{60, 5}, {2, 6}}};
  for (const auto& c : cases) {
    auto s = MapSurface::Create(100, 100);
    ASSERT_TRUE(s);
    s->MoveTo(c.a);
    s->LineTo(c.b);
    const Pixels px = BlackPixels(*s);
    const int dx = std::abs(c.b.x - c.a.x), dy = std::abs(c.b.y - c.a.y);
    EXPECT_EQ(px.size(), static_cast<std::size_t>(std::max(dx, dy)));  // one pixel per major step
    EXPECT_TRUE(px.count({c.a.x, c.a.y}));
    EXPECT_FALSE(px.count({c.b.x, c.b.y}));
    // Each painted pixel touches the next one along the major axis.
    for (const auto& [x, y] : px) {
      bool near_other = px.size() == 1;
      for (const auto& [u, v] : px)
        if ((u != x || v != y) && std::abs(u - x) <= 1 && std::abs(v - y) <= 1) near_other = true;
      EXPECT_TRUE(near_other) << x << "," << y;
    }
  }
}

TEST(MapSurfaceLines, LinesBeyondTheEdgeAreClipped) {
  auto s = MapSurface::Create(105, 105);
  ASSERT_TRUE(s);
  s->MoveTo({50, 50});
  s->LineTo({200, 50});
  EXPECT_EQ(BlackPixels(*s), Row(50, 104, 50));
  EXPECT_EQ(s->Position(), (PixelPos{200, 50}));
}

TEST(MapSurfaceLines, BlackOverwritesWhateverWasThere) {
  auto s = MapSurface::Create(10, 10);
  ASSERT_TRUE(s);
  s->SetPixel(3, 0, Rgb{10, 200, 30});
  s->LineTo({6, 0});
  EXPECT_EQ(s->Pixel(3, 0), (Rgb{0, 0, 0}));
  s->FillWhite();
  EXPECT_TRUE(BlackPixels(*s).empty());
}

}  // namespace
}  // namespace vemora
