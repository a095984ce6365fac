/*
 * Converts text between UTF-16 and UTF-8 by asking the Windows converter first for the result's
 * size and then for the text itself.
 */
#include "unicode.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace vemora::win32 {

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  // One UTF-16 unit becomes at most three UTF-8 bytes (U+20AC is one unit, three bytes), so this
  // bound keeps the byte count within int.
  if (text.size() > INT_MAX / 3) throw std::length_error("text too long");
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) throw std::length_error("text too long");
  const int length = static_cast<int>(text.size());
  const int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), chars);
  return out;
}

}  // namespace vemora::win32
