#include "world.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace vemora {
namespace {

struct PixelCase {
  int X, Y;
  const char* readout;
  const char* line;
};

// Corners, the origin and its neighbours: the readout and the point line of
// the same pixel always carry the same two numbers.
const PixelCase kPixels[] = {
    {0, 0, "Vemora - [-3000.0 3000.0]", "-3000.0 3000.0"},
    {2999, 2999, "Vemora - [2998.0 -2998.0]", "2998.0 -2998.0"},
    {0, 2999, "Vemora - [-3000.0 -2998.0]", "-3000.0 -2998.0"},
    {2999, 0, "Vemora - [2998.0 3000.0]", "2998.0 3000.0"},
    {1500, 1500, "Vemora - [0.0 0.0]", "0.0 0.0"},
    {1501, 1499, "Vemora - [2.0 2.0]", "2.0 2.0"},
    {1499, 1501, "Vemora - [-2.0 -2.0]", "-2.0 -2.0"},
    {2000, 500, "Vemora - [1000.0 2000.0]", "1000.0 2000.0"},
    {104, 104, "Vemora - [-2792.0 2792.0]", "-2792.0 2792.0"},
};

TEST(World, ReadoutAndPointLineOfPixels) {
  for (const auto& c : kPixels) {
    const WorldPos p = PixelToWorld(c.X, c.Y);
    EXPECT_EQ(ReadoutText(p), c.readout) << c.X << "," << c.Y;
    EXPECT_EQ(PointLine(p), c.line) << c.X << "," << c.Y;
    EXPECT_EQ(QuestionText(p), std::string("You clicked at: ") + c.line + " - Add to Point List?");
  }
}

TEST(World, CoversEvenCoordinatesOnly) {
  // x runs -3000..2998, y 3000..-2998; both even over the whole surface.
  EXPECT_EQ(PixelToWorld(0, 0), (WorldPos{-3000, 3000}));
  EXPECT_EQ(PixelToWorld(MapSurfaceSize - 1, MapSurfaceSize - 1), (WorldPos{2998, -2998}));
  for (int i = 0; i < MapSurfaceSize; i += 7) {
    const WorldPos p = PixelToWorld(i, i);
    EXPECT_EQ(p.x % 2, 0);
    EXPECT_EQ(p.y % 2, 0);
  }
}

TEST(World, CoordText) {
  const struct {
    int n;
    const char* text;
  } cases[] = {{-3000, "-3000.0"}, {-2, "-2.0"}, {0, "0.0"}, {2, "2.0"}, {2998, "2998.0"},
               {1234567, "1234567.0"}, {-2147483647 - 1, "-2147483648.0"}};
  for (const auto& c : cases) EXPECT_EQ(CoordText(c.n), c.text);
}

TEST(World, CoordTextIgnoresTheLocale) {
  // A locale with "," as decimal point and "." grouping must not leak in
  // (the last name is the German one as Windows spells it).
  const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8", "German_Germany.1252"};
  bool tried = false;
  for (const char* name : names) {
    if (!std::setlocale(LC_ALL, name)) continue;
    tried = true;
    try {
      std::locale::global(std::locale(name));
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(CoordText(-3000), "-3000.0") << name;
    EXPECT_EQ(CoordText(1234567), "1234567.0") << name;
    EXPECT_EQ(ReadoutText({-2000, 1500}), "Vemora - [-2000.0 1500.0]") << name;
  }
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
  if (!tried) GTEST_SKIP() << "no other locale installed";
}

}  // namespace
}  // namespace vemora
