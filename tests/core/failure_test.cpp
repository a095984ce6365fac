#include "failure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(CannotOpenFileMessage("Map.png", ENOENT),
            "Cannot open file \"" + cwd + "/Map.png\". No such file or directory");
  EXPECT_EQ(CannotCreateFileMessage("/tmp/x/../route.txt", EACCES),
            "Cannot create file \"/tmp/route.txt\". Permission denied");
  // The error box then ends the text with one full stop.
  EXPECT_EQ(ErrorBoxText(CannotOpenFileMessage("/m/Map.png", ENOENT)),
            "Cannot open file \"/m/Map.png\". No such file or directory.");
}

}  // namespace
}  // namespace vemora
