#include <windows.h>

#include "failure.h"
#include "windows_names.h"

namespace vemora {

std::string SystemErrorText(int errnum) {
  return CleanSystemText(windows::SystemText(static_cast<DWORD>(errnum)));
}

std::string AbsoluteName(const std::string& name) {
  std::wstring wide, full;
  unsigned long error = 0;
  if (windows::WideName(name, &wide, &error) && windows::FullName(wide, &full, &error))
    return windows::NarrowName(full);
  // A name that is no UTF-8 cannot be made absolute; it is shown as given,
  // but for a NUL, which would end the message there: it shows as U+FFFD.
  std::string shown;
  for (const char c : name) {
    if (c == '\0') {
      shown += "\xEF\xBF\xBD";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace vemora
