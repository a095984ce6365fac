#include <windows.h>

#include "failure.h"
#include "windows_names.h"

namespace vemora {

std::string SystemErrorText(int errnum) {
  // In the user's language, in the active code page like every narrow text.
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(errnum), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text) out.assign(text, n);
  if (text) LocalFree(text);
  return CleanSystemText(out);
}

std::string AbsoluteName(const std::string& name) {
  std::wstring wide, full;
  unsigned long error = 0;
  if (!windows::WideName(name, &wide, &error) || !windows::FullName(wide, &full, &error)) return name;
  return windows::NarrowName(full);
}

}  // namespace vemora
