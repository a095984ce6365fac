/*
 * Adapts the shared placement rules to Win32 types: the rules work with an origin and a size,
 * while a RECT holds edges, so values are converted on the way in and the resulting point on the
 * way out. PlaceBox grows a client size by the box's own frame, then centres the result on the
 * monitor MonitorOf finds for the owner.
 */
#include "placement.h"

namespace vemora::win32 {

namespace {
ScreenRect Screen(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }
ScreenSize Size(SIZE s) { return {static_cast<int>(s.cx), static_cast<int>(s.cy)}; }
POINT Point(ScreenPoint p) { return {p.x, p.y}; }
}  // namespace

POINT MainWindowTopLeft(const RECT& primary_screen) {
  return Point(vemora::MainWindowTopLeft(Screen(primary_screen)));
}

POINT ConfirmBoxTopLeft(const RECT& monitor, SIZE box) {
  return Point(vemora::ConfirmBoxTopLeft(Screen(monitor), Size(box)));
}

POINT SaveDialogTopLeft(const RECT& monitor, SIZE dialog) {
  return Point(vemora::SaveDialogTopLeft(Screen(monitor), Size(dialog)));
}

RECT PrimaryScreen() {
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void PlaceBox(HWND box, int client_width, int client_height, HWND owner) {
  RECT outer{0, 0, client_width, client_height};
  // The frame pushes left and top below zero, so the outer size must be taken as a difference of
  // edges.
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE)));
  const SIZE size{outer.right - outer.left, outer.bottom - outer.top};
  const POINT at = ConfirmBoxTopLeft(MonitorOf(owner), size);
  SetWindowPos(box, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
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
