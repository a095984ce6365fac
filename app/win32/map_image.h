// The picture control `Image` (window class L"VemoraImage"): owns the one map
// surface at a time, shows it unscaled from its own top-left corner, sizes
// itself to it (AutoSize) and reports pointer moves and presses over itself
// in surface pixels.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "core/clean.h"
#include "core/map_surface.h"
#include "core/picture.h"

namespace vemora::win32 {

// The mouse buttons and modifier keys held (MK_* flags of the message), plus
// the mark that a press is the second press of a double click.
struct ShiftState {
  UINT keys = 0;
  bool double_click = false;
};

enum class MouseButton { kLeft, kRight, kMiddle };

class MapImage : public vemora::SurfaceHolder {
 public:
  static constexpr int kDesignedSize = 105;
  static constexpr const wchar_t* kClassName = L"VemoraImage";

  // What the control reports; set by the main window.
  std::function<void(ShiftState shift, int X, int Y)> OnMouseMove;
  std::function<void(MouseButton button, ShiftState shift, int X, int Y)> OnMouseDown;

  MapImage() = default;
  ~MapImage() override;
  MapImage(const MapImage&) = delete;
  MapImage& operator=(const MapImage&) = delete;

  // Makes the window, a child of `parent` at (left, top), 105 x 105.
  HWND Create(HWND parent, int left, int top);
  HWND Handle() const { return hwnd_; }

  // Takes `surface` as the picture. With AutoSize the control takes the
  // surface's size; without pixels (nullptr) it keeps its size and shows
  // nothing. The parent is told of a new size with kImageResized.
  void SetSurface(std::unique_ptr<vemora::MapSurface> surface) override;

  // The surface shown, or nullptr when there is none.
  const vemora::MapSurface* Surface() const { return picture_.Surface(); }

  // Path drawing on the current surface. When the control never had a
  // picture, it first makes itself a white surface of its current size.
  // Throws Failure("Canvas does not allow drawing") when that surface cannot
  // be made.
  void MoveTo(vemora::PixelPos p);
  void LineTo(vemora::PixelPos p);  // and marks the whole control for repainting
  vemora::PixelPos Position() const;

  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  template <class T>
  friend LRESULT CALLBACK InstanceWindowProc(HWND, UINT, WPARAM, LPARAM);

  void OnPaint(HWND hwnd);
  BOOL OnEraseBkgnd(HWND hwnd, HDC dc);
  void OnMouseMoveMessage(HWND hwnd, int x, int y, UINT keys);
  void OnLButtonDown(HWND hwnd, BOOL double_click, int x, int y, UINT keys);
  void OnRButtonDown(HWND hwnd, BOOL double_click, int x, int y, UINT keys);
  void OnMButtonDown(HWND hwnd, BOOL double_click, int x, int y, UINT keys);
  void ReportPress(MouseButton button, BOOL double_click, int x, int y, UINT keys);
  bool InsideVisiblePart(int x, int y) const;
  void MakeSurfaceForDrawing();
  void FitToPicture();

  HWND hwnd_ = nullptr;
  vemora::Picture picture_;
};

// Sent to the parent when Image has taken a new size (wParam, lParam: 0).
inline constexpr UINT kImageResized = WM_APP + 0x40;

}  // namespace vemora::win32
