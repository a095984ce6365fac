#include "placement.h"

#include <algorithm>

namespace vemora::win32 {

namespace {
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
}  // namespace

POINT MainWindowTopLeft(const RECT& primary_screen) {
  // C++ division truncates toward zero, as the placement rule asks.
  const int left = std::max(0, (Width(primary_screen) - kDesignedFrameWidth) / 2);
  const int top = std::max(0, (Height(primary_screen) - kDesignedFrameHeight) / 2);
  return {primary_screen.left + left, primary_screen.top + top};
}

POINT ConfirmBoxTopLeft(const RECT& monitor, SIZE box) {
  const int left = std::max(0, static_cast<int>(Width(monitor) - box.cx) / 2);
  const int top = std::max(0, static_cast<int>(Height(monitor) - box.cy) / 2);
  return {monitor.left + left, monitor.top + top};
}

POINT SaveDialogTopLeft(const RECT& monitor, SIZE dialog) {
  return {monitor.left + static_cast<int>(Width(monitor) - dialog.cx) / 2,
          monitor.top + static_cast<int>(Height(monitor) - dialog.cy) / 3};
}

RECT PrimaryScreen() {
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

RECT MonitorOf(HWND window) {
  if (!window || !IsWindowVisible(window)) return PrimaryScreen();
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info))
    return PrimaryScreen();
  return info.rcMonitor;
}

}  // namespace vemora::win32
