#include "failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "test_system.h"

namespace vemora {
namespace {

TEST(ErrorBoxText, FullStopOnlyAfterCharactersAboveTheFullStop) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Stream write error", "Stream write error."},     // letter
      {"data error (-3", "data error (-3."},             // digit
      {"Out of system resources.", "Out of system resources."},
      {"(crc error)", "(crc error)"},                    // ')' is below '.'
      {"Oops!", "Oops!"},
      {"one, two,", "one, two,"},
      {"trailing blank ", "trailing blank "},
      {"dash -", "dash -"},
      {"slash /", "slash /."},                           // '/' is just above '.'
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(CleanSystemText, DropsTrailingBlanksControlsAndFullStops) {
  const struct {
    const char* raw;
    const char* clean;
  } cases[] = {
      {"No such file or directory", "No such file or directory"},
      {"Access is denied.\r\n", "Access is denied"},
      {"Text. . .  \t", "Text"},
      {"v1.2 ok", "v1.2 ok"},
      {"...", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanSystemText(c.raw), c.clean) << c.raw;
}

TEST(FileMessages, NameMadeAbsoluteAndSystemTextAppended) {
  if (test::OnWindows()) GTEST_SKIP() << "POSIX names and texts; Windows: WindowsNamesMadeAbsolute";
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(CannotOpenFileMessage("Map.png", ENOENT),
            "Cannot open file \"" + cwd + "/Map.png\". No such file or directory");
  EXPECT_EQ(CannotCreateFileMessage("/tmp/x/../route.txt", EACCES),
            "Cannot create file \"/tmp/route.txt\". Permission denied");
  // The error box then ends the text with one full stop.
  EXPECT_EQ(ErrorBoxText(CannotOpenFileMessage("/m/Map.png", ENOENT)),
            "Cannot open file \"/m/Map.png\". No such file or directory.");
}

TEST(FileMessages, WindowsNamesMadeAbsolute) {
  if (!test::OnWindows()) GTEST_SKIP() << "drive letters and '\\' are Windows's";
  const std::string folder = test::MakeTestFolder();
  ASSERT_FALSE(folder.empty());
  const std::string drive = folder.substr(0, 2);
  const struct {
    std::string name, absolute;
  } cases[] = {
      {"Map.png", folder + "\\Map.png"},
      {"maps\\..\\Map.png", folder + "\\Map.png"},
      {"maps/./Map.png", folder + "\\maps\\Map.png"},
      {drive + "Map.png", folder + "\\Map.png"},                     // that drive's current folder
      {drive + "\\x\\..\\route.txt", drive + "\\route.txt"},
      {drive + "/x/y/../route.txt", drive + "\\x\\route.txt"},
      // Names are UTF-8, and the full name comes back in UTF-8 as it is,
      // whatever the code page: Cyrillic, an emoji, and letters that no
      // code page has.
      {"Карты\\..\\Карты\\Map.png", folder + "\\Карты\\Map.png"},
      {"🗺️/./Map.png", folder + "\\🗺️\\Map.png"},
      {"ᚠᛇᚻ\\𝄞.png", folder + "\\ᚠᛇᚻ\\𝄞.png"},
      // Bytes that are no UTF-8 cannot be made absolute: shown as given.
      {"caf\xE9\\Map.png", "caf\xE9\\Map.png"},
  };
  const test::Outcome r = test::RunInFolder(folder, [&cases] {
    std::string out;
    for (const auto& c : cases) out += CannotOpenFileMessage(c.name, test::win_error::kFileNotFound) + "|";
    return out;
  });
  test::RemoveTestFolder(folder);
  ASSERT_EQ(r.why_not, "");
  std::string want;
  for (const auto& c : cases)
    want += "Cannot open file \"" + c.absolute + "\". " + SystemErrorText(test::win_error::kFileNotFound) + "|";
  EXPECT_EQ(r.output, want);
}

TEST(SystemErrorText, TheSystemsTextCleaned) {
  const int not_found = test::OnWindows() ? test::win_error::kFileNotFound : ENOENT;
  const std::string text = SystemErrorText(not_found);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text, CleanSystemText(text));
  if (!test::OnWindows()) {
    EXPECT_EQ(text, "No such file or directory");
  }
}

TEST(SystemErrorText, InUtf8LikeEveryName) {
  // The check itself: code page bytes and broken forms are no UTF-8.
  EXPECT_TRUE(test::IsUtf8("Datei \xC3\xBC Карты 表 🗺️"));
  for (const char* bad : {"caf\xE9", "\xD0", "\xC1\x9C", "\xED\xA0\xBD", "\xF4\x90\x80\x80", "\xE0\x80\xAF"})
    EXPECT_FALSE(test::IsUtf8(bad)) << bad;
  if (!test::OnWindows()) GTEST_SKIP() << "POSIX texts come in the locale's own encoding, as its names do";
  // In the user's language, which may need any letters: the same UTF-8 as
  // the names in the message around it, never the code page's bytes.
  for (const int code : {test::win_error::kFileNotFound, test::win_error::kAccessDenied,
                         test::win_error::kSharingViolation, test::win_error::kNoUnicodeTranslation}) {
    const std::string text = SystemErrorText(code);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_TRUE(test::IsUtf8(text)) << code << ": " << text;
  }
}

TEST(SystemErrorText, EmptyWhereTheSystemHasNoText) {
  if (!test::OnWindows()) GTEST_SKIP() << "POSIX systems have a text for every number (\"Unknown error N\")";
  EXPECT_EQ(SystemErrorText(0x2000ffff), "");  // a code in the range left to applications
}

}  // namespace
}  // namespace vemora
