// Where the program's windows go on a screen. Plain functions of the screen
// rectangle and the window size, so they can be checked for any screen.
#pragma once

#include <windows.h>

namespace vemora::win32 {

// The main window's outer size, with the system's frame.
inline constexpr int kDesignedFrameWidth = 622;
inline constexpr int kDesignedFrameHeight = 428;

// Top-left of the main window when first shown: centred on the primary
// screen by its designed outer size, never left of or above its corner.
POINT MainWindowTopLeft(const RECT& primary_screen);

// Top-left of the confirmation box (and the load box): centred on the
// monitor, never left of or above the monitor's corner.
POINT ConfirmBoxTopLeft(const RECT& monitor, SIZE box);

// Top-left of the save dialog: centred horizontally, its top a third of the
// way down the free height of the monitor (both divisions truncating).
POINT SaveDialogTopLeft(const RECT& monitor, SIZE dialog);

// The rectangle of the monitor that shows `window` (the primary one when
// `window` is null or not visible).
RECT MonitorOf(HWND window);

// The primary screen's rectangle.
RECT PrimaryScreen();

}  // namespace vemora::win32
