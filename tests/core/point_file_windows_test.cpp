// The point list file on Windows: what a save keeps of the file it replaces
// (its attributes) and names in the active code page. Built there only; the
// POSIX counterparts are in point_file_posix_test.cpp.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "point_file_fixture.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// Narrow names are in the active code page.
std::wstring Wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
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

TEST_F(PointFileTest, NamesAreInTheActiveCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "the names below are written for code page 1252, this is " << GetACP();
  // "café.txt" with é as code page 1252 has it (E9).
  const std::string target = Path("caf\xE9.txt");
  ASSERT_EQ(Save(target, "1.0 1.0\r\n"), "");
  std::wstring found;
  for (const auto& e : fs::directory_iterator(Wide(dir_))) found = e.path().filename().wstring();
  EXPECT_EQ(found, L"caf\u00e9.txt");
  EXPECT_EQ(ReadFile(target), "1.0 1.0\r\n");

  // The failure names the file in the same code page.
  const std::string missing = Path("caf\xE9\\route.txt");
  EXPECT_EQ(Save(missing, ""), "Cannot create file \"" + missing + "\". " + SystemErrorText(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace vemora
