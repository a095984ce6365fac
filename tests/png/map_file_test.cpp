// The map file layer: reading in blocks, going back, and how the open file is
// shared with other programs.
#include "png/map_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "pngwrite/png_write.h"
#include "test_system.h"

namespace vemora::png::test {
namespace {

namespace sys = vemora::test;

class MapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sys::MakeTestFolder();
    ASSERT_FALSE(dir_.empty());
    path_ = sys::Join(dir_, "Map.png");
    for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    ASSERT_TRUE(pngwrite::WriteFile(path_, content_));
  }
  void TearDown() override { sys::RemoveTestFolder(dir_); }

  std::string dir_, path_;
  pngwrite::Bytes content_ = pngwrite::Bytes(700 * 1024 + 13);
};

TEST_F(MapFileTest, ReadsEveryByteInBlocksAndGoesBack) {
  int error = 0;
  auto file = MapFile::Open(path_.c_str(), &error);
  ASSERT_TRUE(file) << error;
  std::vector<std::uint8_t> got;
  std::vector<std::uint8_t> block(256 * 1024);
  for (;;) {
    const std::ptrdiff_t n = file->Read(block.data(), block.size(), &error);
    ASSERT_GE(n, 0) << error;
    if (n == 0) break;
    got.insert(got.end(), block.begin(), block.begin() + n);
  }
  EXPECT_TRUE(got == content_);

  ASSERT_TRUE(file->Seek(300001, &error)) << error;
  ASSERT_EQ(file->Read(block.data(), 5, &error), 5);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 5, content_.begin() + 300001));
  ASSERT_TRUE(file->Seek(content_.size(), &error)) << error;
  EXPECT_EQ(file->Read(block.data(), block.size(), &error), 0);
}

TEST_F(MapFileTest, OthersMayReadButNotWriteWhileItIsOpen) {
  int error = 0;
  auto file = MapFile::Open(path_.c_str(), &error);
  ASSERT_TRUE(file) << error;
  std::string why_not;
  const int write_error = sys::OpenAsAnotherProgram(path_, true, &why_not);
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  EXPECT_EQ(write_error, sys::win_error::kSharingViolation);
  EXPECT_EQ(sys::OpenAsAnotherProgram(path_, false, &why_not), 0);
  file.reset();
  EXPECT_EQ(sys::OpenAsAnotherProgram(path_, true, &why_not), 0);
}

TEST_F(MapFileTest, FileHeldWithoutSharingCannotBeOpened) {
  std::string why_not;
  const auto held = sys::HoldWithoutSharing(path_, &why_not);
  if (!held) GTEST_SKIP() << why_not;
  int error = 0;
  EXPECT_FALSE(MapFile::Open(path_.c_str(), &error));
  EXPECT_EQ(error, sys::win_error::kSharingViolation);
}

// Names are UTF-8 (bytes on POSIX systems): each reaches the file exactly,
// whatever the code page.
TEST_F(MapFileTest, NamesBeyondAsciiOpenTheFileOfThatName) {
  const struct {
    const char* folder;
    const char* name;
  } cases[] = {
      {"Карты", "Map.png"},           // Cyrillic, on a Western system too
      {"maps", "🗺️.png"},            // an emoji, a surrogate pair in UTF-16
      {"ᚠᛇᚻ.old", "𝄞 表ぁ.png"},    // letters that no code page holds together
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = sys::Join(dir_, c.folder);
    ASSERT_TRUE(std::filesystem::create_directory(sys::FsPath(folder)));
    const std::string path = sys::Join(folder, c.name);
    const pngwrite::Bytes content = {1, 2, 3, 0, 0xff};
    ASSERT_TRUE(pngwrite::WriteFile(path, content));
    int error = 0;
    auto file = MapFile::Open(path.c_str(), &error);
    ASSERT_TRUE(file) << error;
    std::uint8_t got[16];
    ASSERT_EQ(file->Read(got, sizeof got, &error), 5);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), got));
  }
}

TEST_F(MapFileTest, BytesThatAreNoUtf8) {
  const char* const names[] = {
      "caf\xE9.png",           // a code page 1252 letter
      "route\xD0.png",         // a character cut short
      "a\xC1\x9C" "b.png",     // an over-long '\'
      "\xED\xA0\xBD.png",      // a surrogate encoded on its own
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string path = sys::Join(dir_, name);
    int error = 0;
    if (sys::OnWindows()) {
      // Windows names are UTF-16, and these bytes give none: the system's
      // "no mapping" error, with no other file opened in their place.
      EXPECT_FALSE(MapFile::Open(path.c_str(), &error));
      EXPECT_EQ(error, sys::win_error::kNoUnicodeTranslation);
    } else {
      // Names are bytes here: a name like any other.
      ASSERT_TRUE(pngwrite::WriteFile(path, {7}));
      EXPECT_TRUE(MapFile::Open(path.c_str(), &error)) << error;
    }
  }
}

TEST(MapFileText, SystemTextIsCleaned) {
  // A code every system has a text for: the file was not found.
  const int code = sys::OnWindows() ? sys::win_error::kFileNotFound : ENOENT;
  const std::string text = MapFile::SystemText(code);
  ASSERT_FALSE(text.empty());
  const unsigned char last = static_cast<unsigned char>(text.back());
  EXPECT_GT(last, ' ');
  EXPECT_NE(last, '.');
}

}  // namespace
}  // namespace vemora::png::test
