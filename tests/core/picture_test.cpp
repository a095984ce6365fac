// What the picture control keeps: the surface it was given, or a picture
// without pixels with its own drawing position, and the white surface it
// makes for itself when drawn on before it ever had a picture.
#include "core/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "core/failure.h"

namespace vemora {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

TEST(PictureTest, FirstDrawingWithoutAPictureMakesAWhiteSurfaceOfTheControlsSize) {
  Picture picture;
  EXPECT_EQ(picture.Surface(), nullptr);
  EXPECT_TRUE(picture.MakeSurfaceForDrawing(105, 70));
  ASSERT_NE(picture.Surface(), nullptr);
  EXPECT_EQ(picture.Surface()->Width(), 105);
  EXPECT_EQ(picture.Surface()->Height(), 70);
  EXPECT_EQ(picture.Surface()->Pixel(0, 0), kWhite);
  EXPECT_EQ(picture.Surface()->Pixel(104, 69), kWhite);

  // Once made, it is kept: no new surface, whatever the size asked.
  const MapSurface* made = picture.Surface();
  EXPECT_FALSE(picture.MakeSurfaceForDrawing(3000, 3000));
  EXPECT_EQ(picture.Surface(), made);

  picture.MoveTo({10, 10});
  picture.LineTo({20, 10});
  EXPECT_EQ(picture.Position(), (PixelPos{20, 10}));
  EXPECT_EQ(picture.Surface()->Pixel(15, 10), kBlack);
}

TEST(PictureTest, SurfaceThatCannotBeMadeIsAFailureAndChangesNothing) {
  Picture picture;
  try {
    picture.MakeSurfaceForDrawing(0, 0);  // an empty control: no surface to be had
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.what()), "Canvas does not allow drawing");
  }
  EXPECT_EQ(picture.Surface(), nullptr);
  // Still no picture, so the next drawing tries again.
  EXPECT_TRUE(picture.MakeSurfaceForDrawing(5, 5));
}

TEST(PictureTest, PictureWithoutPixelsKeepsItsOwnPositionAndNeedsNoSurface) {
  Picture picture;
  picture.Set(MapSurface::Create(8, 8));
  picture.MoveTo({3, 4});
  picture.Set(nullptr);
  // A new picture starts at the origin, and one without pixels is a picture.
  EXPECT_EQ(picture.Position(), (PixelPos{0, 0}));
  EXPECT_FALSE(picture.MakeSurfaceForDrawing(0, 0));
  EXPECT_EQ(picture.Surface(), nullptr);
  picture.MoveTo({-5, 7});
  EXPECT_EQ(picture.Position(), (PixelPos{-5, 7}));
  picture.LineTo({40, -2});
  EXPECT_EQ(picture.Position(), (PixelPos{40, -2}));

  // A surface given again takes over the position from its own.
  std::unique_ptr<MapSurface> surface = MapSurface::Create(8, 8);
  surface->MoveTo({6, 1});
  picture.Set(std::move(surface));
  EXPECT_EQ(picture.Position(), (PixelPos{6, 1}));
}

}  // namespace
}  // namespace vemora
