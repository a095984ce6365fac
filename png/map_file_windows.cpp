#include <windows.h>

#include <new>
#include <string>

#include "map_file.h"
#include "core/windows_names.h"

namespace vemora::png {

namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

// Others may read the file meanwhile but not write it, and a program that
// holds it open for writing keeps it from being opened here.
std::unique_ptr<MapFile> MapFile::Open(const char* path, int* os_error) {
  // The name is UTF-8, its UTF-16 form exact; bytes that are no UTF-8 fail
  // with the system's "no mapping" error.
  std::wstring wide;
  unsigned long error = 0;
  if (!windows::WideName(path, &wide, &error)) {
    *os_error = static_cast<int>(error);
    return nullptr;
  }
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS: the system
  // says "access denied", as it does for every program.
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *os_error = static_cast<int>(GetLastError());
    return nullptr;
  }
  std::unique_ptr<MapFile> file(new (std::nothrow) MapFile(reinterpret_cast<std::intptr_t>(h)));
  if (!file) {
    CloseHandle(h);
    *os_error = ERROR_NOT_ENOUGH_MEMORY;
  }
  return file;
}

MapFile::~MapFile() { CloseHandle(AsHandle(handle_)); }

std::ptrdiff_t MapFile::Read(std::uint8_t* dst, std::size_t n, int* os_error) {
  const DWORD want = n > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), dst, want, &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    *os_error = static_cast<int>(error);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool MapFile::Seek(std::uint64_t offset, int* os_error) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN)) {
    *os_error = static_cast<int>(GetLastError());
    return false;
  }
  return true;
}

std::string MapFile::SystemText(int os_error) {
  std::string s = windows::SystemText(static_cast<unsigned long>(os_error));
  while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' ' || s.back() == '.')) s.pop_back();
  return s;
}

}  // namespace vemora::png
