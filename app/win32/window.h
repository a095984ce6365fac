// The one piece every window class of the program shares: its instance comes
// in through CreateWindowEx's last argument and stays attached to the window
// (GWLP_USERDATA) until the window is gone. Each class keeps its own window
// procedure, T::WindowProc, which dispatches with windowsx.h's crackers.
#pragma once

#include <windows.h>

namespace vemora::win32 {

template <class T>
LRESULT CALLBACK InstanceWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<T*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->WindowProc(hwnd, message, wParam, lParam);
}

// The program's module (the .exe, or the test program that links the window code).
HINSTANCE ProgramInstance();

}  // namespace vemora::win32
