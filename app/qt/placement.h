// Where the program's windows go on a screen: the shared placement rules
// (core/placement.h) taking and giving Qt's rectangles.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "core/window_placement.h"

namespace vemora::app {

using vemora::kClientHeight;
using vemora::kClientWidth;
using vemora::kDesignedFrameHeight;
using vemora::kDesignedFrameWidth;

QPoint MainWindowTopLeft(const QRect& primary_screen);
QPoint ConfirmBoxTopLeft(const QRect& monitor, const QSize& box);
QPoint SaveDialogTopLeft(const QRect& monitor, const QSize& dialog);

}  // namespace vemora::app
