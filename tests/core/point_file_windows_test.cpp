// The point list file on Windows: what a save keeps of the file it replaces
// (its attributes) and names in UTF-8, which reach the system's wide file
// functions exactly. Built there only; the POSIX counterparts are in
// point_file_posix_test.cpp.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "point_file_fixture.h"

namespace vemora {
namespace {

// The test's own UTF-8 to UTF-16, apart from the program's.
std::wstring Wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The names in `folder` as FindFirstFileW lists them, "." and ".." left out.
std::vector<std::wstring> ListedNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

// The content of the file by its UTF-16 name, read with the wide functions.
std::string ReadWide(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<cannot open: " + std::to_string(GetLastError()) + ">";
  std::string out;
  char block[4096];
  DWORD n = 0;
  while (::ReadFile(h, block, sizeof block, &n, nullptr) && n > 0) out.append(block, n);
  CloseHandle(h);
  return out;
}

TEST_F(PointFileTest, KeepsTheAttributesOfTheReplacedFile) {
  const std::string target = Path("route.txt");
  MakeFile(target, "old");
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesW(Wide(target).c_str(), kept));
  ASSERT_EQ(GetFileAttributesW(Wide(target).c_str()) & kept, kept);

  ASSERT_EQ(Save(target, "new"), "");

  EXPECT_EQ(GetFileAttributesW(Wide(target).c_str()) & kept, kept);
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
}

struct Utf8NameCase {
  const char* what;
  const char* folder;          // UTF-8, made under the test folder
  const char* chosen;          // the name as the dialog would return it, UTF-8
  const char* written;         // what ReplaceExtension makes of it
  const wchar_t* wide_folder;  // the same names in UTF-16, as the file system must hold them
  const wchar_t* wide_written;
};

// Written in UTF-8 source; the UTF-16 forms are spelled out apart.
const Utf8NameCase kUtf8Names[] = {
    {"Western letters, once in code page 1252", "Cartes", "caf\xC3\xA9.csv", "caf\xC3\xA9.txt", L"Cartes",
     L"caf\u00e9.txt"},
    {"a Cyrillic folder and name on a Western system", "Карты", "маршрут.старый", "маршрут.txt",
     L"\u041a\u0430\u0440\u0442\u044b", L"\u043c\u0430\u0440\u0448\u0440\u0443\u0442.txt"},
    {"an emoji (a surrogate pair in UTF-16) with its variation selector", "maps", "🗺️ route", "🗺️ route.txt",
     L"maps", L"\U0001F5FA\uFE0F route.txt"},
    {"characters outside every code page", "ᚠᛇᚻ.old", "𝄞 ἄλφα", "𝄞 ἄλφα.txt", L"\u16A0\u16C7\u16BB.old",
     L"\U0001D11E \u1F04\u03BB\u03C6\u03B1.txt"},
    {"Japanese whose Shift-JIS bytes hold '\\' and lead bytes", "表ぁ", "表ぁ.表", "表ぁ.txt", L"\u8868\u3041",
     L"\u8868\u3041.txt"},
};

TEST_F(PointFileTest, Utf8NamesAreWrittenUnderExactlyThatName) {
  for (const auto& c : kUtf8Names) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = Wide(dir_) + L"\\" + c.wide_folder;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    const std::string chosen = test::Join(test::Join(dir_, c.folder), c.chosen);

    const std::string target = ReplaceExtension(chosen, ".txt");
    EXPECT_EQ(target, test::Join(test::Join(dir_, c.folder), c.written));
    ASSERT_EQ(Save(target, "1.0 -2.0\r\n"), "");

    EXPECT_NE(GetFileAttributesW((folder + L"\\" + c.wide_written).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ListedNames(folder), std::vector<std::wstring>{c.wide_written});
    EXPECT_EQ(ReadWide(folder + L"\\" + c.wide_written), "1.0 -2.0\r\n");

    // Replaced under the same name, with nothing left beside it.
    ASSERT_EQ(Save(target, "3.0 4.0\r\n"), "");
    EXPECT_EQ(ListedNames(folder), std::vector<std::wstring>{c.wide_written});
    EXPECT_EQ(ReadWide(folder + L"\\" + c.wide_written), "3.0 4.0\r\n");
  }
}

TEST_F(PointFileTest, Utf8NamesAreMadeAbsoluteInMessages) {
  for (const auto& c : kUtf8Names) {
    SCOPED_TRACE(c.what);
    const std::string folder = test::Join(dir_, c.folder);
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr)) << GetLastError();
    // A missing folder below, named relative to the current one, through a
    // ".." that the full name takes out.
    const std::string relative = std::string(c.chosen) + "\\..\\" + c.chosen + "\\" + c.written;
    const test::Outcome r = test::RunInFolder(folder, [&relative] { return Save(relative, ""); });
    ASSERT_EQ(r.why_not, "");
    EXPECT_EQ(r.output, "Cannot create file \"" + test::Join(test::Join(folder, c.chosen), c.written) + "\". " +
                            SystemErrorText(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(ListedNames(Wide(folder)), std::vector<std::wstring>{});
  }
}

TEST_F(PointFileTest, BytesThatAreNoUtf8FailWithTheNoMappingText) {
  const struct {
    const char* what;
    std::string name;
    std::string shown;  // in the message: the name cannot be made absolute either
    DWORD error;
  } cases[] = {
      {"a code page 1252 letter, no UTF-8", "caf\xE9.txt", "caf\xE9.txt", ERROR_NO_UNICODE_TRANSLATION},
      {"a character cut short", "route\xD0.txt", "route\xD0.txt", ERROR_NO_UNICODE_TRANSLATION},
      {"a byte that never starts one", "\xFF\xFE.txt", "\xFF\xFE.txt", ERROR_NO_UNICODE_TRANSLATION},
      {"an over-long '\\' hiding a delimiter", "a\xC1\x9C" "b.txt", "a\xC1\x9C" "b.txt",
       ERROR_NO_UNICODE_TRANSLATION},
      {"a surrogate encoded on its own", "\xED\xA0\xBD.txt", "\xED\xA0\xBD.txt", ERROR_NO_UNICODE_TRANSLATION},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80.txt", "\xF4\x90\x80\x80.txt", ERROR_NO_UNICODE_TRANSLATION},
      // A NUL is UTF-8, but no name holds one: the system's text for a name
      // it refuses, as for any other character names may not hold. Shown as
      // U+FFFD, so that the message goes on after it.
      {"a NUL", std::string("route\0.txt", 10), "route\uFFFD.txt", ERROR_INVALID_NAME},
  };
  ASSERT_NE(SystemErrorText(ERROR_NO_UNICODE_TRANSLATION), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Save(Path(c.name), "1.0 1.0\r\n"),
              "Cannot create file \"" + Path(c.shown) + "\". " + SystemErrorText(c.error));
  }
  EXPECT_EQ(ListedNames(Wide(dir_)), std::vector<std::wstring>{});
}

}  // namespace
}  // namespace vemora
