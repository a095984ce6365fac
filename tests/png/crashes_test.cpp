// Files that once troubled the reader (tests/data/crashes): each must end in a
// clean success or a failure with its message, on any canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_pictures.h"

namespace vemora::png::test {
namespace {

// Leaves subfolders and the README out, so each file added to the folder becomes a test case of
// its own.
std::vector<std::string> CrashFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(DataDir() + "/crashes"))
    if (e.is_regular_file() && e.path().filename() != "README") names.push_back(e.path().filename().string());
  // A directory iterator promises no order; sorting keeps the numbering of the cases stable.
  std::sort(names.begin(), names.end());
  return names;
}

class PastCrash : public ::testing::TestWithParam<std::string> {};

TEST_P(PastCrash, EndsCleanly) {
  const std::string path = DataDir() + "/crashes/" + GetParam();
  const Bytes file = ReadFileBytes(path);
  // An empty read would otherwise pass below as just another failure with a message.
  ASSERT_FALSE(file.empty());
  TestCanvas small(37, 23), map(3000, 3000);
  // The list is built in full, left to right, before the first outcome is looked at; the last
  // entry loads by path and draws over the small canvas again.
  for (const Outcome& out : {Check(file), Draw(file, small), Draw(file, map), LoadAndDraw(path.c_str(), &small.canvas)}) {
    if (!out.ok()) {
      EXPECT_FALSE(Message(out).empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PastCrash, ::testing::ValuesIn(CrashFiles()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string n = i.param;
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique: "a-b.png" becomes "a_b_png", so "a_b.png" beside it would
                           // clash.
                           std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return n;
                         });

TEST(PastCrashes, HandMadeFilesGiveTheirFailure) {
  EXPECT_EQ(Check(ReadFileBytes(DataDir() + "/crashes/largest-header-little-data.png")).load, Error::kNotEnoughData);
  TestCanvas c(30, 10);
  // Loading succeeds here and only drawing fails, so both halves of the outcome are compared.
  const Outcome out = Draw(ReadFileBytes(DataDir() + "/crashes/palette-overrun-byte-chunks.png"), c);
  EXPECT_EQ(out.load, Error::kNone);
  EXPECT_EQ(out.draw, Error::kNoSuchPaletteEntry);
}

}  // namespace
}  // namespace vemora::png::test
