// What the tests need of the system they run on, one implementation per
// system (test_system_posix.cpp, test_system_windows.cpp). Where this system
// lacks what a test needs, it gives the reason instead, and the test skips
// with it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vemora::test {

bool OnWindows();

// Windows error codes (winerror.h) that tests expect, usable on any system.
namespace win_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;
inline constexpr int kInvalidName = 123;
inline constexpr int kNoUnicodeTranslation = 1113;
}  // namespace win_error

// Names in tests are spelled as the program spells them: UTF-8 on Windows,
// bytes on POSIX systems. FsPath is such a name as std::filesystem takes it
// (whose narrow names are the code page's on Windows), NameOf the way back.
inline std::filesystem::path FsPath(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
inline std::string NameOf(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

// Whether `text` is well-formed UTF-8 (no over-long forms, no surrogates,
// nothing beyond U+10FFFF).
inline bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int more;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the first
    if (c < 0x80) {
      more = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;   // over-long
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;   // over-long
      if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
      return false;
    }
    if (text.size() - i - 1 < static_cast<std::size_t>(more)) return false;
    for (int k = 1; k <= more; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return false;
    }
    i += 1 + more;
  }
  return true;
}

// A new, empty folder for one test, by its absolute name as failure messages
// spell it (links resolved, the system's separators).
std::string MakeTestFolder();
// Removes the folder with everything in it, whatever a test did to the
// permissions or attributes inside.
void RemoveTestFolder(const std::string& folder);
// `folder` and `name` joined with the system's separator.
std::string Join(const std::string& folder, const std::string& name);

// Part of a test run somewhere else: what it returned, or why it could not
// run on this system.
struct Outcome {
  std::string why_not;
  std::string output;
};

// As a user whose privileges do not override file permissions. POSIX: in a
// child process that gives up root (a child of an ordinary user just runs);
// Windows: here, since no user may write a read-only file there.
Outcome RunUnprivileged(const std::function<std::string()>& body);
// With `folder` as the current folder; the test's own stays as it was.
Outcome RunInFolder(const std::string& folder, const std::function<std::string()>& body);
// With writes beyond `bytes` bytes into any file failing, as on a full disk
// (POSIX: a file size limit in a child process).
Outcome RunWithFileSizeLimit(unsigned long bytes, const std::function<std::string()>& body);

// Makes a file read-only: mode 0444 on POSIX (binding users without
// privileges), the read-only attribute on Windows. "" or why not.
std::string MakeReadOnly(const std::string& path);
bool IsReadOnly(const std::string& path);
// Makes a folder refuse new files to users without privileges; "" or why not.
std::string MakeFolderRefuseNewFiles(const std::string& folder);

// A file held open as another program would hold it, until destroyed.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
};
// Holds `path` open for reading and writing, shared with no one; nullptr
// with the reason when this system has no such thing.
std::unique_ptr<HeldFile> HoldWithoutSharing(const std::string& path, std::string* why_not);
// Opens `path` as another program would (for writing, or for reading with
// others allowed to read) and closes it again: the system's error code, 0
// when it opened. Sets *why_not where the systems's files have no share
// modes, so that the answer would say nothing.
int OpenAsAnotherProgram(const std::string& path, bool for_writing, std::string* why_not);

// The system's error for creating `path` as a new file the plain way, 0 if
// it could (the file is then removed again). For failures whose code the
// system chooses by circumstance (an over-long name, a missing drive).
int PlainCreateError(const std::string& path);

// A drive letter that names no drive ("Q:"), or "" with the reason.
std::string UnusedDrive(std::string* why_not);

}  // namespace vemora::test
