// Where the program's windows go on a screen. Plain functions of the screen
// rectangle and the window size, the same on every system; each window layer
// converts its own rectangles at its edge.
#pragma once

namespace vemora {

// The main window as designed: its client area, and the outer (frame) size,
// from the desktop it was designed on, by which it is centred.
inline constexpr int kClientWidth = 614;
inline constexpr int kClientHeight = 400;
inline constexpr int kDesignedFrameWidth = 622;
inline constexpr int kDesignedFrameHeight = 428;

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// A screen or monitor: its top-left corner and its size.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Top-left of the main window's frame when it is first shown: centred on the
// primary screen by its designed frame size, never left of or above the
// screen's corner.
ScreenPoint MainWindowTopLeft(const ScreenRect& primary_screen);

// Top-left of the confirmation box (and the load box): centred on the
// monitor, never left of or above the monitor's corner.
ScreenPoint ConfirmBoxTopLeft(const ScreenRect& monitor, ScreenSize box);

// Top-left of the save dialog: centred horizontally, its top a third of the
// way down the free height of the monitor (both divisions truncating, no
// clamping).
ScreenPoint SaveDialogTopLeft(const ScreenRect& monitor, ScreenSize dialog);

}  // namespace vemora
