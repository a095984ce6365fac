// Where the program's windows go on a screen. Plain functions of the screen
// rectangle and the window size, so they can be checked for any screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vemora::app {

// The main window as designed: its outer (frame) size and its client area.
inline constexpr int kDesignedFrameWidth = 622;
inline constexpr int kDesignedFrameHeight = 428;
inline constexpr int kClientWidth = 614;
inline constexpr int kClientHeight = 400;

// Top-left of the main window's frame when it is first shown: centred on the
// primary screen by its designed frame size, never left of or above the
// screen's corner.
QPoint MainWindowTopLeft(const QRect& primary_screen);

// Top-left of the confirmation box: centred on the monitor, never left of or
// above the monitor's corner.
QPoint ConfirmBoxTopLeft(const QRect& monitor, const QSize& box);

// Top-left of the save dialog: centred horizontally, its top a third of the
// way down the free height of the monitor.
QPoint SaveDialogTopLeft(const QRect& monitor, const QSize& dialog);

}  // namespace vemora::app
