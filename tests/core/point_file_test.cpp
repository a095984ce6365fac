// The point list file: its name and how it is written, including the ways a
// save fails, on every system. What a system does its own way is done through
// test_system.h; cases that exist on one system only skip on the other and
// say why. POSIX permissions, owners and links: point_file_posix_test.cpp.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "point_file_fixture.h"
#include "point_list.h"
#include "world.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using test::OnWindows;
namespace win_error = test::win_error;

struct NameCase {
  const char* name;
  const char* written;
};

TEST(ReplaceExtension, WindowsDelimiters) {
  const NameCase cases[] = {
      {"C:\\Maps\\route", "C:\\Maps\\route.txt"},
      {"C:\\Maps\\route.txt", "C:\\Maps\\route.txt"},
      {"C:\\Maps\\route.TXT", "C:\\Maps\\route.txt"},
      {"C:\\Maps\\route.csv", "C:\\Maps\\route.txt"},
      {"C:\\Maps\\my.route.old", "C:\\Maps\\my.route.txt"},
      {"C:\\Maps\\route.", "C:\\Maps\\route.txt"},
      {"C:\\Maps.old\\route", "C:\\Maps.old\\route.txt"},
      {"C:route", "C:route.txt"},
      {".route", ".txt"},
      // '/' is an ordinary character there.
      {"C:\\Maps\\a/b.c", "C:\\Maps\\a/b.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.name, ".txt", "\\:", nullptr), c.written) << c.name;
  }
}

TEST(ReplaceExtension, LinuxDelimiter) {
  const NameCase cases[] = {
      {"/home/u/route", "/home/u/route.txt"},
      {"/home/u/route.txt", "/home/u/route.txt"},
      {"/home/u/route.TXT", "/home/u/route.txt"},
      {"/home/u/route.csv", "/home/u/route.txt"},
      {"/home/u/my.route.old", "/home/u/my.route.txt"},
      {"/home/u/route.", "/home/u/route.txt"},
      {"/home/u/maps.old/route", "/home/u/maps.old/route.txt"},
      {"/a/.hidden", "/a/.txt"},
      {".route", ".txt"},
      {"route", "route.txt"},
      {"route.", "route.txt"},
      {"maps/", "maps/.txt"},
      {"", ".txt"},
      // Neither '\' nor ':' delimits here, so the dot after them still counts.
      {"/home/u/a.b\\c", "/home/u/a.txt"},
      {"/home/u/C:x.csv", "/home/u/C:x.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.name, ".txt", "/", nullptr), c.written) << c.name;
  }
}

// Shift-JIS (code page 932): a lead byte 0x81-0x9F or 0xE0-0xFC, and a second
// byte that may be any of 0x40-0xFC, '\' (0x5C) among them.
bool ShiftJisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

TEST(ReplaceExtension, SecondByteOfADoubleByteCharacterIsNoDelimiter) {
  const NameCase cases[] = {
      // "表" is 95 5C: its second byte is not the path delimiter.
      {"C:\\Maps\\route.\x95\x5C", "C:\\Maps\\route.txt"},
      {"C:\\Maps.old\\\x95\x5C", "C:\\Maps.old\\\x95\x5C.txt"},
      {"C:\\\x95\x5C.csv", "C:\\\x95\x5C.txt"},
      // A lead byte whose second byte is itself in the lead byte range.
      {"C:\\a.\x81\x81\x5C", "C:\\a.\x81\x81\\.txt"},
      // A lead byte at the very end has no second byte to take.
      {"C:\\a.b\\\x95", "C:\\a.b\\\x95.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.name, ".txt", "\\:", ShiftJisLeadByte), c.written) << c.name;
  }
  // Without the code page's rule the same byte ends the folder name.
  EXPECT_EQ(ReplaceExtension("C:\\Maps\\route.\x95\x5C", ".txt", "\\:", nullptr),
            "C:\\Maps\\route.\x95\x5C.txt");
}

TEST(ReplaceExtension, TheSystemsOwnDelimitersByDefault) {
  struct SystemCase {
    const char* name;
    const char* posix;
    const char* windows;  // "\", "/" and the drive's ":" delimit there
  };
  const SystemCase cases[] = {
      {"maps.old/route", "maps.old/route.txt", "maps.old/route.txt"},
      {"maps.old\\route", "maps.txt", "maps.old\\route.txt"},
      {"C:/Maps.old/route.csv", "C:/Maps.old/route.txt", "C:/Maps.old/route.txt"},
      {"C:.route", "C:.txt", "C:.txt"},
      {"a.b:route", "a.txt", "a.b:route.txt"},
      {"route.csv", "route.txt", "route.txt"},
      // Names are UTF-8 on every system: no byte of a character beyond ASCII
      // delimits, whatever the code page. "ぁ" is E3 81 81 and "ト" E3 83 88:
      // Shift-JIS reads 81 and 88 as lead bytes and would take the '\' or
      // '.' after them for their own.
      {"Карты.old/маршрут", "Карты.old/маршрут.txt", "Карты.old/маршрут.txt"},
      {"maps.ぁ\\route", "maps.txt", "maps.ぁ\\route.txt"},
      {"ルート.ぁ", "ルート.txt", "ルート.txt"},
      {"🗺️.png", "🗺️.txt", "🗺️.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.name, ".txt"), OnWindows() ? c.windows : c.posix) << c.name;
  }
}

// The cleaned system text for a failure: `posix` as it reads on POSIX
// systems, the system's own text for `windows_error` on Windows.
std::string ExpectedText(const char* posix, int windows_error) {
  return OnWindows() ? SystemErrorText(windows_error) : posix;
}

std::string CannotCreate(const std::string& name, const std::string& system_text) {
  return "Cannot create file \"" + name + "\". " + system_text;
}

TEST_F(PointFileTest, WritesWorkedExampleBytes) {
  PointList list;
  list.Append(PointLine({-2000, 1500}));
  list.Append(PointLine({600, -250}));
  const std::string target = Path("route.txt");

  ASSERT_EQ(Save(target, list.Text()), "");

  const std::string expected(
      "\x2D\x32\x30\x30\x30\x2E\x30\x20\x31\x35\x30\x30\x2E\x30\x0D\x0A"
      "\x36\x30\x30\x2E\x30\x20\x2D\x32\x35\x30\x2E\x30\x0D\x0A",
      30);
  EXPECT_EQ(ReadFile(target), expected);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
}

TEST_F(PointFileTest, EmptyListWritesZeroBytesAndCutsAnExistingFile) {
  const std::string fresh = Path("fresh.txt");
  const std::string old = Path("old.txt");
  MakeFile(old, "1.0 2.0\r\n3.0 4.0\r\n");

  ASSERT_EQ(Save(fresh, PointList().Text()), "");
  ASSERT_EQ(Save(old, ""), "");

  EXPECT_EQ(ReadFile(fresh), "");
  EXPECT_EQ(ReadFile(old), "");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"fresh.txt", "old.txt"}));
}

TEST_F(PointFileTest, ReplacesAnExistingFileByteForByte) {
  const std::string target = Path("route.txt");
  MakeFile(target, std::string(5000, 'x'));
  // No newline translation in either direction, and nothing stops at a NUL.
  const std::string text("0.0 0.0\r\n\n\r\0-2.0 4.0\r\n", 22);

  ASSERT_EQ(Save(target, text), "");

  EXPECT_EQ(ReadFile(target), text);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
}

TEST_F(PointFileTest, WritesThroughHardLinks) {
  MakeFile(Path("a.txt"), "old");
  fs::create_hard_link(Path("a.txt"), Path("b.txt"));

  ASSERT_EQ(Save(Path("a.txt"), "new"), "");

  EXPECT_EQ(ReadFile(Path("b.txt")), "new");
  EXPECT_TRUE(fs::equivalent(Path("a.txt"), Path("b.txt")));
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"a.txt", "b.txt"}));
}

// Longer than a name may be; the temporary file's own name is short.
const std::string kLongNameText = std::string(300, 'n') + ".txt";
const char* const kLongName = kLongNameText.c_str();

struct CreateFailureCase {
  const char* what;
  std::function<void(const std::string& dir)> setup;
  const char* target;       // relative to the test folder; '/' stands for the system's separator
  const char* posix_text;   // the cleaned system text; nullptr: no such case on POSIX systems
  int windows_error;        // the error on Windows; 0: no such case there; kAsTheSystemSays:
                            // whatever a plain create of that name fails with
};

// Windows picks the code for an over-long name by the whole name's length
// and its long-name setting.
constexpr int kAsTheSystemSays = -1;

TEST_F(PointFileTest, CannotCreateReportsTheAbsoluteNameAndSystemText) {
  const CreateFailureCase cases[] = {
      {"missing folder", [](const std::string&) {}, "no/such/route.txt",
       "No such file or directory", win_error::kPathNotFound},
      {"a folder of that name", [](const std::string& d) { fs::create_directory(test::Join(d, "route.txt")); },
       "route.txt", "Is a directory", win_error::kAccessDenied},
      {"a file where a folder should be", [](const std::string& d) { MakeFile(test::Join(d, "plain"), "x"); },
       "plain/route.txt", "Not a directory", win_error::kPathNotFound},
      {"a link to itself", [](const std::string& d) { fs::create_symlink("loop.txt", test::Join(d, "loop.txt")); },
       "loop.txt", "Too many levels of symbolic links", 0},
      {"a name too long", [](const std::string&) {}, kLongName, "File name too long", kAsTheSystemSays},
      {"a character names may not hold", [](const std::string&) {}, "a<b.txt", nullptr,
       win_error::kInvalidName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (OnWindows() ? c.windows_error == 0 : c.posix_text == nullptr) continue;
    const std::string sub = Path(std::string("case-") + std::to_string(&c - cases));
    ASSERT_TRUE(fs::create_directory(sub));
    c.setup(sub);
    const auto before = Entries(sub);
    std::string target = test::Join(sub, c.target);
    if (OnWindows()) std::replace(target.begin(), target.end(), '/', '\\');

    const int windows_error = c.windows_error == kAsTheSystemSays ? test::PlainCreateError(target) : c.windows_error;
    if (OnWindows()) {
      EXPECT_NE(windows_error, 0);
    }
    EXPECT_EQ(Save(target, "1.0 1.0\r\n"), CannotCreate(target, ExpectedText(c.posix_text, windows_error)));
    EXPECT_EQ(Entries(sub), before);
  }
}

TEST_F(PointFileTest, CannotCreateMakesARelativeNameAbsolute) {
  const test::Outcome r =
      test::RunInFolder(dir_, [] { return Save(OnWindows() ? "missing\\..\\missing/route.txt" : "missing/../missing/route.txt", ""); });
  ASSERT_EQ(r.why_not, "");
  EXPECT_EQ(r.output, CannotCreate(test::Join(test::Join(dir_, "missing"), "route.txt"),
                                   ExpectedText("No such file or directory", win_error::kPathNotFound)));
}

TEST_F(PointFileTest, ReadOnlyTargetFailsAndStaysUnchanged) {
  // The folder itself is writable, so only the file's own read-only state
  // stops the save, as it stops a plain create.
  const std::string target = Path("route.txt");
  MakeFile(target, "earlier\r\n");
  ASSERT_EQ(test::MakeReadOnly(target), "");

  const test::Outcome r = test::RunUnprivileged([target] { return Save(target, "new\r\n"); });
  if (!r.why_not.empty()) GTEST_SKIP() << r.why_not;

  const std::string text = ExpectedText("Permission denied", win_error::kAccessDenied);
  EXPECT_EQ(r.output, CannotCreate(target, text));
  EXPECT_EQ(ErrorBoxText(r.output), CannotCreate(target, text) + ".");
  EXPECT_EQ(ReadFile(target), "earlier\r\n");
  EXPECT_TRUE(test::IsReadOnly(target));
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});

  // A later save under another name works.
  const std::string other = Path("other.txt");
  EXPECT_EQ(test::RunUnprivileged([other] { return Save(other, "new\r\n"); }).output, "");
  EXPECT_EQ(ReadFile(other), "new\r\n");
}

TEST_F(PointFileTest, FolderRefusingNewFilesStillSavesAWritableFileInPlace) {
  const std::string folder = Path("locked");
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string target = test::Join(folder, "route.txt");
  MakeFile(target, "a much longer earlier text\r\n");
  // Writable for everyone, the unprivileged user included.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  if (const std::string why = test::MakeFolderRefuseNewFiles(folder); !why.empty()) GTEST_SKIP() << why;
  const std::string fresh = test::Join(folder, "fresh.txt");

  const test::Outcome r = test::RunUnprivileged([target, fresh] {
    return Save(target, "9.0 9.0\r\n") + "|" + Save(fresh, "9.0 9.0\r\n");
  });
  if (!r.why_not.empty()) GTEST_SKIP() << r.why_not;

  EXPECT_EQ(r.output, std::string("|").append(CannotCreate(fresh, "Permission denied")));
  EXPECT_EQ(ReadFile(target), "9.0 9.0\r\n");
  EXPECT_EQ(Entries(folder), std::set<std::string>{"route.txt"});
}

TEST_F(PointFileTest, FullDiskKeepsTheEarlierFile) {
  // Writes past 10 bytes fail, as on a full disk.
  const std::string target = Path("route.txt");
  MakeFile(target, "-1.0 -1.0\r\n");
  const std::string fresh = Path("fresh.txt");
  PointList list;
  list.Append(PointLine({-2000, 1500}));
  list.Append(PointLine({600, -250}));
  const std::string text = list.Text();

  const test::Outcome r =
      test::RunWithFileSizeLimit(10, [&] { return Save(target, text) + "|" + Save(fresh, text); });
  if (!r.why_not.empty()) GTEST_SKIP() << r.why_not;

  EXPECT_EQ(r.output, "Stream write error|Stream write error");
  EXPECT_EQ(ReadFile(target), "-1.0 -1.0\r\n");
  // Neither a cut-short new file nor a temporary one is left behind.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
}

TEST_F(PointFileTest, FileHeldOpenByAnotherProgramFailsAndStaysUnchanged) {
  const std::string target = Path("route.txt");
  MakeFile(target, "earlier\r\n");
  std::string why_not;
  {
    const auto held = test::HoldWithoutSharing(target, &why_not);
    if (!held) GTEST_SKIP() << why_not;

    EXPECT_EQ(Save(target, "new\r\n"), CannotCreate(target, SystemErrorText(win_error::kSharingViolation)));
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
  }
  EXPECT_EQ(ReadFile(target), "earlier\r\n");
  // Once the other program lets go, the save goes through.
  EXPECT_EQ(Save(target, "new\r\n"), "");
  EXPECT_EQ(ReadFile(target), "new\r\n");
}

TEST_F(PointFileTest, NamesWithADriveLetter) {
  if (!OnWindows()) GTEST_SKIP() << "drive letters are Windows's; POSIX names have one root";
  // The test folder lies on a drive, "C:\...": a name relative to that
  // drive's current folder lands there, and is reported in full.
  const std::string drive = dir_.substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  const test::Outcome r = test::RunInFolder(dir_, [drive] {
    return Save(drive + "route.txt", "1.0 1.0\r\n") + "|" + Save(drive + "missing\\route.txt", "");
  });
  ASSERT_EQ(r.why_not, "");
  EXPECT_EQ(r.output,
            std::string("|").append(CannotCreate(Path("missing\\route.txt"), SystemErrorText(win_error::kPathNotFound))));
  EXPECT_EQ(ReadFile(Path("route.txt")), "1.0 1.0\r\n");

  // Forward slashes after the drive are separators too.
  std::string slashed = dir_ + "/route.txt";
  EXPECT_EQ(Save(slashed, "2.0 2.0\r\n"), "");
  EXPECT_EQ(ReadFile(Path("route.txt")), "2.0 2.0\r\n");

  // A drive that does not exist fails as a missing folder does, with what
  // the system says of it.
  std::string why_not;
  const std::string unused = test::UnusedDrive(&why_not);
  if (unused.empty()) GTEST_SKIP() << why_not;
  const std::string on_no_drive = unused + "\\route.txt";
  const int error = test::PlainCreateError(on_no_drive);
  ASSERT_NE(error, 0);
  EXPECT_EQ(Save(on_no_drive, ""), CannotCreate(on_no_drive, SystemErrorText(error)));
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
}

}  // namespace
}  // namespace vemora
