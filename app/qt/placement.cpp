/*
 * Translates between Qt's geometry types and the core's plain ones, leaving the placement
 * arithmetic to the core functions.
 */
#include "placement.h"

namespace vemora::app {

namespace {
// Width and height are passed because QRect's right() and bottom() lie one pixel inside the far
// edge.
ScreenRect Screen(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
ScreenSize Size(const QSize& s) { return {s.width(), s.height()}; }
QPoint Point(ScreenPoint p) { return {p.x, p.y}; }
}  // namespace

QPoint MainWindowTopLeft(const QRect& primary_screen) {
  return Point(vemora::MainWindowTopLeft(Screen(primary_screen)));
}

QPoint ConfirmBoxTopLeft(const QRect& monitor, const QSize& box) {
  return Point(vemora::ConfirmBoxTopLeft(Screen(monitor), Size(box)));
}

QPoint SaveDialogTopLeft(const QRect& monitor, const QSize& dialog) {
  return Point(vemora::SaveDialogTopLeft(Screen(monitor), Size(dialog)));
}

}  // namespace vemora::app
