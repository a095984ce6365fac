// The program's pointer while it is busy: for as long as one lives, every
// window of the program shows it, whatever its own pointer. They nest; the
// innermost shows, and each gives back the pointer that showed before it.
#pragma once

#include <windows.h>

namespace vemora::win32 {

class OverrideCursor {
 public:
  // `shape` is one of the system's pointers (IDC_WAIT, IDC_APPSTARTING).
  explicit OverrideCursor(const wchar_t* shape);
  ~OverrideCursor();
  OverrideCursor(const OverrideCursor&) = delete;
  OverrideCursor& operator=(const OverrideCursor&) = delete;

  // The pointer to show now, or null when none lives. A window's
  // WM_SETCURSOR shows it and returns TRUE.
  static HCURSOR Current();

 private:
  HCURSOR cursor_;
  HCURSOR shown_before_;
  OverrideCursor* outer_;
};

}  // namespace vemora::win32
