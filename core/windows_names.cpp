#include "windows_names.h"

#include <windows.h>

namespace vemora::windows {

bool WideName(const std::string& name, std::wstring* wide, unsigned long* error) {
  wide->clear();
  if (name.empty()) return true;
  if (name.find('\0') != std::string::npos || name.size() > 0x7fffffff) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  // Strict: bytes that are no UTF-8 are refused, never replaced, so that no
  // other file than the one named is ever opened or written.
  const int size = static_cast<int>(name.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (n <= 0) {
    *error = GetLastError();
    return false;
  }
  wide->resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide->data(), n) != n) {
    *error = GetLastError();
    wide->clear();
    return false;
  }
  return true;
}

std::string NarrowName(const std::wstring& wide) {
  if (wide.empty() || wide.size() > 0x7fffffff) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr) != n) return {};
  return out;
}

bool FullName(const std::wstring& wide, std::wstring* full, unsigned long* error) {
  if (wide.empty()) {
    // GetFullPathNameW refuses an empty name; so would the file functions.
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) {
      *error = GetLastError();
      return false;
    }
    if (n < buf.size()) {
      buf.resize(n);
      *full = std::move(buf);
      return true;
    }
    buf.resize(n);  // n counts the terminator when the buffer was too small
  }
}

std::string SystemText(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text) out = NarrowName(std::wstring(text, n));
  if (text) LocalFree(text);
  return out;
}

}  // namespace vemora::windows
