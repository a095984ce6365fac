/*
 * Runs test bodies directly in the test process and sets up file conditions with attributes, share
 * modes and the current folder. Names arrive as UTF-8 and go through Wide on their way to the
 * system calls; MakeTestFolder brings its result back through Narrow. Failures are reported as
 * text or as the GetLastError code. With no child process in between, whatever a body changes in
 * captured variables or in the process stays changed, apart from the current folder, which
 * RunInFolder puts back.
 */
#include <windows.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "test_system.h"

namespace vemora::test {

namespace {

namespace fs = std::filesystem;

// Names are UTF-8, as the program's own are.
std::wstring Wide(const std::string& s) {
  // The first call only measures. The length is passed explicitly, so `n` counts no terminating
  // null, and an empty string gives 0 and stays empty.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Owns the handle and closes it unconditionally, so it must be given a valid one; closing ends the
// hold on the file.
class HandleHolder : public HeldFile {
 public:
  explicit HandleHolder(HANDLE h) : h_(h) {}
  ~HandleHolder() override { CloseHandle(h_); }

 private:
  HANDLE h_;
};

}  // namespace

bool OnWindows() { return true; }

std::string MakeTestFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // A result above MAX_PATH is the size needed, which means that `temp` was not filled.
  if (n == 0 || n > MAX_PATH) {
    ADD_FAILURE() << "GetTempPathW";
    return {};
  }
  // The long form of every component, as the system's full names give them.
  wchar_t full[MAX_PATH + 1];
  const DWORD m = GetLongPathNameW(temp, full, MAX_PATH + 1);
  std::wstring base = (m == 0 || m > MAX_PATH) ? std::wstring(temp) : std::wstring(full);
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  // Kept across calls, so names differ even within one clock tick, while the process id separates
  // test programs running at once. Process 1234 at tick 56789 starts with
  // vemora-test-1234-56789-1, and a name already taken moves on to the next number.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = base + L"vemora-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64() % 100000) + L"-" + std::to_wstring(++counter);
    if (CreateDirectoryW(name.c_str(), nullptr)) return Narrow(name);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "CreateDirectoryW: " << GetLastError();
  return {};
}

void RemoveTestFolder(const std::string& folder) {
  if (folder.empty()) return;
  // Read-only files cannot be deleted: take the attribute off first.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Wide(folder), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(Wide(folder), ec);
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

// An exception from `body` passes to the caller here, while RunInFolder turns it into text.
Outcome RunUnprivileged(const std::function<std::string()>& body) { return {"", body()}; }

Outcome RunInFolder(const std::string& folder, const std::function<std::string()>& body) {
  wchar_t saved[MAX_PATH + 1];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, saved);
  // Gives up before changing anything, since there would be no saved folder to go back to.
  if (n == 0 || n > MAX_PATH) return {"cannot tell the current folder", ""};
  if (!SetCurrentDirectoryW(Wide(folder).c_str())) return {"cannot change to " + folder, ""};
  Outcome out;
  // The current folder belongs to the whole process, so it must be restored even when `body`
  // throws; Windows also refuses to remove a folder that is still current.
  try {
    out.output = body();
  } catch (...) {
    out.output = "unexpected exception";
  }
  SetCurrentDirectoryW(saved);
  return out;
}

Outcome RunWithFileSizeLimit(unsigned long, const std::function<std::string()>&) {
  return {"a file size limit (setrlimit) is a POSIX tool; Windows has no way to make writes fail "
          "short of filling a disk",
          ""};
}

std::string MakeReadOnly(const std::string& path) {
  if (!SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY))
    return "SetFileAttributesW: " + std::to_string(GetLastError());
  return "";
}

bool IsReadOnly(const std::string& path) {
  const DWORD a = GetFileAttributesW(Wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first check a missing file would
  // count as read-only.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

std::string MakeFolderRefuseNewFiles(const std::string&) {
  return "a folder's read-only attribute does not keep new files out on Windows; the access "
         "control list that does is not set by these tests";
}

std::unique_ptr<HeldFile> HoldWithoutSharing(const std::string& path, std::string* why_not) {
  // Share mode 0 makes later opens for reading or writing fail with a sharing violation (32) until
  // the handle closes. This open itself fails if another handle already has the file open for
  // reading or writing.
  const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why_not = "cannot open " + path + ": " + std::to_string(GetLastError());
    return nullptr;
  }
  return std::make_unique<HandleHolder>(h);
}

int OpenAsAnotherProgram(const std::string& path, bool for_writing, std::string*) {
  // Share modes apply between handles even inside one process, so no second program is needed.
  // Sharing both reading and writing here keeps this open from clashing with access that a holder
  // already has.
  const HANDLE h = CreateFileW(Wide(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  CloseHandle(h);
  return 0;
}

int PlainCreateError(const std::string& path) {
  const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  // The handle shares nothing, so it must be closed before DeleteFileW can succeed. CREATE_NEW
  // ensures that the file deleted is the one made here.
  CloseHandle(h);
  DeleteFileW(Wide(path).c_str());
  return 0;
}

std::string UnusedDrive(std::string* why_not) {
  const DWORD used = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    // Bit 0 stands for A:, so Q: is bit 16; the first clear bit gives the answer.
    if (!(used & (1u << (letter - 'A')))) return std::string(1, letter) + ":";
  }
  *why_not = "every drive letter from Q: to Y: is in use";
  return "";
}

}  // namespace vemora::test
