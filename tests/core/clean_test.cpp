/*
 * Checks what a call to Clean leaves behind: the surface passed to its holder, the list of points,
 * and the text of any Failure it throws. Each test writes a map into its own folder, usually gives
 * the holder a surface with a line on it, runs Clean and then looks at both. Success replaces the
 * surface and empties the list, while a map that cannot be opened, is rejected or is stopped
 * midway leaves both untouched. A failure while drawing lies between these: the surface is new,
 * but the list stays.
 */
#include "clean.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "failure.h"
#include "pngwrite/png_write.h"
#include "test_system.h"
#include "world.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using pngwrite::Bytes;

// Owns the surface it was given last, destroying the one before, and counts the calls so that a
// test can tell "never replaced" from "replaced once".
struct Holder : SurfaceHolder {
  void SetSurface(std::unique_ptr<MapSurface> s) override {
    ++calls;
    surface = std::move(s);
  }
  std::unique_ptr<MapSurface> surface;
  int calls = 0;
};

// The list starts with one point, so a test can see whether Clean emptied it.
class CleanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTestFolder();
    ASSERT_FALSE(dir_.empty());
    points_.Append("0.0 0.0");
  }
  void TearDown() override { test::RemoveTestFolder(dir_); }

  std::string MapPath() const { return test::Join(dir_, "Map.png"); }
  // A failed ASSERT returns from this helper only, and the calling test runs on.
  void WriteMap(const Bytes& b) { ASSERT_TRUE(pngwrite::WriteFile(MapPath(), b)); }

  // A surface with a line on it, as the user leaves it before pressing Clean.
  void GiveOldSurface() {
    auto s = MapSurface::Create(MapSurfaceSize, MapSurfaceSize);
    ASSERT_TRUE(s);
    s->MoveTo({10, 10});
    s->LineTo({20, 10});
    // The holder takes ownership on the next line, so this pointer may be dereferenced only while
    // the holder still has that surface; after a replacement only its address may be compared.
    old_ = s.get();
    holder_.SetSurface(std::move(s));
    // The call above counted too; from here the counter shows only what Clean does.
    holder_.calls = 0;
  }

  std::string CleanMessage() { return CleanMessage(MapPath()); }
  // Only Failure is turned into text; anything else thrown fails the test. Clean's return value is
  // dropped, so an empty result means just that nothing was thrown.
  std::string CleanMessage(const std::string& map_path) {
    try {
      Clean(map_path, holder_, points_);
    } catch (const Failure& f) {
      return f.what();
    }
    return "";
  }

  // Clean's failure left everything as it was.
  void ExpectOldStateKept() {
    EXPECT_EQ(holder_.calls, 0);
    EXPECT_EQ(holder_.surface.get(), old_);
    // (15, 10) lies on the line drawn from (10, 10) to (20, 10), so black means the old drawing
    // survived, and the position is still the line's end.
    EXPECT_EQ(old_->Pixel(15, 10), (Rgb{0, 0, 0}));
    EXPECT_EQ(old_->Position(), (PixelPos{20, 10}));
    EXPECT_EQ(points_.Text(), "0.0 0.0\r\n");
  }

  std::string dir_;
  Holder holder_;
  PointList points_;
  MapSurface* old_ = nullptr;
};

// 2 x 1 RGB: red, blue.
Bytes SmallRgbMap() {
  // One row of 2 pixels at 3 bytes each, 6 bytes in all; the other header fields keep their
  // defaults.
  pngwrite::Header h;
  h.width = 2;
  h.height = 1;
  return pngwrite::Encode(h, {{255, 0, 0, 0, 0, 255}});
}

TEST_F(CleanTest, MissingMapNamesItsAbsolutePathAndKeepsEverything) {
  GiveOldSurface();
  const std::string text = test::OnWindows() ? SystemErrorText(test::win_error::kFileNotFound)
                                             : "No such file or directory";
  EXPECT_EQ(CleanMessage(), "Cannot open file \"" + MapPath() + "\". " + text);
  ExpectOldStateKept();
}

TEST_F(CleanTest, MapThatIsAFolderCannotBeOpened) {
  fs::create_directory(MapPath());
  GiveOldSurface();
  const std::string text =
      test::OnWindows() ? SystemErrorText(test::win_error::kAccessDenied) : "Is a directory";
  EXPECT_EQ(CleanMessage(), "Cannot open file \"" + MapPath() + "\". " + text);
  ExpectOldStateKept();
}

TEST_F(CleanTest, MapHeldOpenByAnotherProgramCannotBeOpened) {
  WriteMap(SmallRgbMap());
  std::string why_not;
  // Must stay in scope until Clean has run, since the file is held only as long as this object
  // lives.
  const auto held = test::HoldWithoutSharing(MapPath(), &why_not);
  if (!held) GTEST_SKIP() << why_not;
  GiveOldSurface();
  EXPECT_EQ(CleanMessage(),
            "Cannot open file \"" + MapPath() + "\". " + SystemErrorText(test::win_error::kSharingViolation));
  ExpectOldStateKept();
}

// "Map.png" in a folder whose name is no ASCII: the map is read from there,
// by its full name as by the current folder, and a missing one is reported
// by its full name, in UTF-8 as the core holds every name.
TEST_F(CleanTest, MapInAFolderNamedBeyondAsciiIsReadAndNamedRight) {
  const char* const folders[] = {
      "Карты",         // Cyrillic, on a Western system too
      "🗺️ maps",       // an emoji, a surrogate pair in UTF-16
      "ᚠᛇᚻ 𝄞 表ぁ",    // letters that no code page holds together
  };
  for (const char* name : folders) {
    SCOPED_TRACE(name);
    const std::string folder = test::Join(dir_, name);
    ASSERT_TRUE(fs::create_directory(test::FsPath(folder)));
    const std::string map = test::Join(folder, "Map.png");
    ASSERT_TRUE(pngwrite::WriteFile(map, SmallRgbMap()));

    // The current folder may be changed in a process of its own (POSIX):
    // what Clean drew comes back as text.
    const auto clean_and_look = [this](const std::string& path) {
      // A failure's text is returned as it is, so the comparison with "the map" also shows why a
      // load failed.
      const std::string message = CleanMessage(path);
      if (!message.empty() || !holder_.surface) return message;
      const MapSurface& s = *holder_.surface;
      // The map is 2 pixels wide, so (2, 0) lies just outside it and must have stayed white.
      return std::string(s.Pixel(0, 0) == Rgb{255, 0, 0} && s.Pixel(1, 0) == Rgb{0, 0, 255} &&
                                 s.Pixel(2, 0) == Rgb{255, 255, 255}
                             ? "the map"
                             : "other pixels");
    };
    const test::Outcome r = test::RunInFolder(folder, [&] { return clean_and_look(MapFileName); });
    ASSERT_EQ(r.why_not, "");
    EXPECT_EQ(r.output, "the map");
    EXPECT_EQ(clean_and_look(map), "the map");

    // With the file gone, the same short name must now be reported by its full path.
    ASSERT_TRUE(fs::remove(test::FsPath(map)));
    const std::string text = test::OnWindows() ? SystemErrorText(test::win_error::kFileNotFound)
                                               : "No such file or directory";
    const test::Outcome missing = test::RunInFolder(folder, [this] { return CleanMessage(MapFileName); });
    EXPECT_EQ(missing.output, "Cannot open file \"" + map + "\". " + text);
  }
}

TEST_F(CleanTest, RejectedPictureKeepsEverything) {
  // A file of no bytes: it opens, but has no header to read.
  WriteMap({});
  GiveOldSurface();
  EXPECT_EQ(CleanMessage(),
            "The file being readed is not a valid \"Portable Network Graphics\" image because it "
            "contains an invalid header. This file may be corruped, try obtaining it again.");
  EXPECT_EQ(holder_.calls, 0);
  EXPECT_EQ(holder_.surface.get(), old_);
  EXPECT_EQ(points_.Lines().size(), 1u);
}

TEST_F(CleanTest, LoadedMapReplacesSurfaceAndEmptiesList) {
  WriteMap(SmallRgbMap());
  GiveOldSurface();
  EXPECT_EQ(CleanMessage(), "");
  ASSERT_EQ(holder_.calls, 1);
  ASSERT_TRUE(holder_.surface);
  const MapSurface& s = *holder_.surface;
  EXPECT_EQ(s.Width(), MapSurfaceSize);
  EXPECT_EQ(s.Height(), MapSurfaceSize);
  EXPECT_EQ(s.Pixel(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(s.Pixel(1, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(s.Pixel(2, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(s.Pixel(15, 10), (Rgb{255, 255, 255}));  // the old line is gone
  EXPECT_EQ(s.Position(), (PixelPos{0, 0}));
  EXPECT_TRUE(points_.Empty());

  // A second Clean ends in the same state.
  points_.Append("2.0 2.0");
  EXPECT_EQ(CleanMessage(), "");
  EXPECT_EQ(holder_.surface->Pixel(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(holder_.surface->Pixel(2, 0), (Rgb{255, 255, 255}));
  EXPECT_TRUE(points_.Empty());
}

TEST_F(CleanTest, DrawingFailureLeavesNewWhiteSurfaceAndTheList) {
  // Palette of one entry; the second pixel uses index 1.
  pngwrite::Header h;
  // A valid index comes first and a bad one second, so the failure is met only in the middle of
  // the row.
  h.width = 2;
  h.height = 1;
  h.colour_type = 3;
  pngwrite::Extras x;
  x.plte = {0, 0, 0};
  WriteMap(pngwrite::Encode(h, {{0, 1}}, x));
  GiveOldSurface();
  EXPECT_EQ(CleanMessage(), "There is no such palette entry.");
  ASSERT_EQ(holder_.calls, 1);
  ASSERT_TRUE(holder_.surface);
  EXPECT_NE(holder_.surface.get(), old_);
  // Pixel 0 has the valid index 0, which is black, yet it must be white too: the failing row
  // leaves nothing drawn.
  for (int x0 : {0, 1, 15})
    EXPECT_EQ(holder_.surface->Pixel(x0, 0), (Rgb{255, 255, 255})) << x0;
  EXPECT_EQ(holder_.surface->Pixel(15, 10), (Rgb{255, 255, 255}));
  EXPECT_EQ(points_.Lines().size(), 1u);
}

TEST_F(CleanTest, FileTooWideIsRejectedBeforeAnythingChanges) {
  pngwrite::Header h;
  // One more than the largest width allowed, 65535. The file ends after its header chunk, so the
  // size alone must cause the rejection.
  h.width = 65536;
  h.height = 1;
  Bytes b(std::begin(pngwrite::kSignature), std::end(pngwrite::kSignature));
  pngwrite::AppendChunk(b, "IHDR", pngwrite::IhdrData(h));
  WriteMap(b);
  GiveOldSurface();
  EXPECT_EQ(CleanMessage(),
            "This \"Portable Network Graphics\" image is not supported because either it's width "
            "or height exceeds the maximum size, which is 65535 pixels length.");
  EXPECT_EQ(holder_.surface.get(), old_);
  EXPECT_EQ(points_.Lines().size(), 1u);
}

TEST_F(CleanTest, StoppedLoadChangesNothingAndIsNoFailure) {
  // Large enough for many observer calls: the stop comes after some rows
  // have been drawn onto the new surface.
  pngwrite::Header h;
  h.width = 2000;
  h.height = 1500;
  const Bytes row(h.width * 3, 0);
  WriteMap(pngwrite::Encode(h, std::vector<Bytes>(h.height, row)));

  struct StopAfter : png::LoadObserver {
    bool Continue(std::uint64_t done, std::uint64_t total) override {
      last_done = done;
      last_total = total;
      // Stops at the halfway mark: with a total of 1000, 499 goes on and 500 stops. A total of 0
      // needs its own test, as 0 < 0 would stop the load at once.
      return total == 0 || done < total / 2;
    }
    std::uint64_t last_done = 0, last_total = 0;
  } observer;
  GiveOldSurface();
  // Starts as true, so the check for false below passes only if Clean returned it.
  bool finished = true;
  EXPECT_NO_THROW(finished = Clean(MapPath(), holder_, points_, &observer));
  EXPECT_FALSE(finished);
  EXPECT_GT(observer.last_done, 0u);
  EXPECT_LT(observer.last_done, observer.last_total);
  EXPECT_EQ(holder_.calls, 0);
  EXPECT_EQ(holder_.surface.get(), old_);
  EXPECT_EQ(old_->Pixel(15, 10), (Rgb{0, 0, 0}));
  // The picture is all black, so a white corner shows that no row of it reached the old surface.
  EXPECT_EQ(old_->Pixel(0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(old_->Position(), (PixelPos{20, 10}));
  EXPECT_EQ(points_.Lines().size(), 1u);

  // Without a stop the same file loads.
  EXPECT_TRUE(Clean(MapPath(), holder_, points_));
  EXPECT_EQ(holder_.surface->Pixel(0, 0), (Rgb{0, 0, 0}));
  EXPECT_TRUE(points_.Empty());
}

}  // namespace
}  // namespace vemora
