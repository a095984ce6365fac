/*
 * Shows one map surface in a child window and turns mouse messages over it into callbacks in
 * surface pixels. The picture member owns the surface; painting, sizing and path drawing all read
 * it from there. A new surface goes through SetSurface to FitToPicture, which resizes the window,
 * tells the parent and asks for a repaint, and OnPaint later copies just the invalid part to the
 * screen. Client coordinates equal surface coordinates, since the surface is drawn unscaled from
 * the top-left corner.
 */
#include "map_image.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "core/failure.h"
#include "gdi.h"
#include "window.h"

namespace vemora::win32 {

namespace {

void RegisterImageClass() {
  // The static initialiser runs once per process, so later controls reuse the class. A failed
  // registration is not reported here; it shows as a window that cannot be created.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Double clicks arrive as their own message, so the second press of one
    // is seen at all.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = InstanceWindowProc<MapImage>;
    wc.hInstance = ProgramInstance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // WM_PAINT covers everything
    wc.lpszClassName = MapImage::kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// One band of the surface as a top-down 24-bit DIB: GDI wants blue, green,
// red where the surface holds red, green, blue.
struct DibBand {
  BITMAPINFO info{};
  std::vector<std::uint8_t> bits;
};

void FillBand(const vemora::MapSurface& surface, const RECT& part, DibBand* band) {
  const int width = part.right - part.left;
  const int height = part.bottom - part.top;
  // DIB rows must start on 4-byte boundaries, so the row length is rounded up: a width of 30 gives
  // 90 bytes, (90 + 3) & ~3 = 92, the last two being padding.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
  band->bits.resize(stride * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* from = surface.Row(part.top + row) + static_cast<std::size_t>(part.left) * 3;
    std::uint8_t* to = band->bits.data() + stride * static_cast<std::size_t>(row);
    for (int column = 0; column < width; ++column, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  BITMAPINFOHEADER& header = band->info.bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = -height;  // top-down, as the surface's rows
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
}

}  // namespace

MapImage::~MapImage() {
  if (hwnd_) DestroyWindow(hwnd_);
}

HWND MapImage::Create(HWND parent, int left, int top) {
  RegisterImageClass();
  // The object itself travels as the creation parameter, for the shared window procedure to find.
  // The call's result is not stored here, so what Create returns is whatever hwnd_ holds
  // afterwards.
  CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, left, top, kDesignedSize,
                  kDesignedSize, parent, nullptr, ProgramInstance(), this);
  return hwnd_;
}

LRESULT MapImage::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_MSG(hwnd, WM_PAINT, OnPaint);
    HANDLE_MSG(hwnd, WM_ERASEBKGND, OnEraseBkgnd);
    HANDLE_MSG(hwnd, WM_MOUSEMOVE, OnMouseMoveMessage);
    HANDLE_MSG(hwnd, WM_LBUTTONDOWN, OnLButtonDown);
    // Windows sends this message in place of the second button-down; sharing the handler keeps
    // fast pairs of presses as two reports, the second with double_click set.
    HANDLE_MSG(hwnd, WM_LBUTTONDBLCLK, OnLButtonDown);
    HANDLE_MSG(hwnd, WM_RBUTTONDOWN, OnRButtonDown);
    HANDLE_MSG(hwnd, WM_RBUTTONDBLCLK, OnRButtonDown);
    HANDLE_MSG(hwnd, WM_MBUTTONDOWN, OnMButtonDown);
    HANDLE_MSG(hwnd, WM_MBUTTONDBLCLK, OnMButtonDown);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Claiming the erase as done avoids flicker, because OnPaint fills every invalid pixel itself.
BOOL MapImage::OnEraseBkgnd(HWND /*hwnd*/, HDC /*dc*/) { return TRUE; }

void MapImage::OnPaint(HWND hwnd) {
  const PaintDc dc(hwnd);
  const RECT& invalid = dc.Invalid();
  // Stays empty without a surface, so the intersection below fails and the null pointer is never
  // dereferenced.
  RECT shown{0, 0, 0, 0};
  const vemora::MapSurface* surface = picture_.Surface();
  if (surface) shown = {0, 0, surface->Width(), surface->Height()};
  RECT part;
  if (IntersectRect(&part, &invalid, &shown)) {
    // Only the part to repaint is turned into BGR, never the whole surface.
    DibBand band;
    FillBand(*surface, part, &band);
    // The band holds only `part`, so the source starts at 0, 0 while the target starts at the
    // part's corner. For part (10, 20)-(40, 60) that is 30 x 40 pixels copied to (10, 20).
    SetDIBitsToDevice(dc.Get(), part.left, part.top, part.right - part.left,
                      part.bottom - part.top, 0, 0, 0, part.bottom - part.top, band.bits.data(),
                      &band.info, DIB_RGB_COLORS);
  }
  // Where there is no surface, the scroll box's own colour shows through.
  const GdiObject<HRGN> rest(CreateRectRgnIndirect(&invalid));
  const GdiObject<HRGN> covered(CreateRectRgnIndirect(&shown));
  if (rest && covered && CombineRgn(rest.Get(), rest.Get(), covered.Get(), RGN_DIFF) != NULLREGION)
    FillRgn(dc.Get(), rest.Get(), GetSysColorBrush(COLOR_BTNFACE));
}

// A point must lie in this window and also in the parent's client area, as a scrolled picture
// reaches beyond what the parent shows. Scrolled left by 200, x = 150 maps to -50 in the parent
// and is refused.
bool MapImage::InsideVisiblePart(int x, int y) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const POINT at{x, y};
  if (!PtInRect(&client, at)) return false;
  // Should the pointer ever be captured, moves from outside the scroll box's
  // visible area are not over the map.
  const HWND viewport = GetParent(hwnd_);
  if (!viewport) return true;
  POINT in_viewport = at;
  MapWindowPoints(hwnd_, viewport, &in_viewport, 1);
  RECT visible;
  GetClientRect(viewport, &visible);
  return PtInRect(&visible, in_viewport) != FALSE;
}

void MapImage::OnMouseMoveMessage(HWND /*hwnd*/, int x, int y, UINT keys) {
  if (InsideVisiblePart(x, y) && OnMouseMove) OnMouseMove(ShiftState{keys, false}, x, y);
}

void MapImage::ReportPress(MouseButton button, BOOL double_click, int x, int y, UINT keys) {
  if (InsideVisiblePart(x, y) && OnMouseDown)
    OnMouseDown(button, ShiftState{keys, double_click != FALSE}, x, y);
}

void MapImage::OnLButtonDown(HWND, BOOL double_click, int x, int y, UINT keys) {
  ReportPress(MouseButton::kLeft, double_click, x, y, keys);
}

void MapImage::OnRButtonDown(HWND, BOOL double_click, int x, int y, UINT keys) {
  ReportPress(MouseButton::kRight, double_click, x, y, keys);
}

void MapImage::OnMButtonDown(HWND, BOOL double_click, int x, int y, UINT keys) {
  ReportPress(MouseButton::kMiddle, double_click, x, y, keys);
}

void MapImage::SetSurface(std::unique_ptr<vemora::MapSurface> surface) {
  picture_.Set(std::move(surface));
  FitToPicture();
}

// Before the window exists nothing is done, though the picture keeps its surface. The size changes
// only when it differs, and SendMessageW returns after the parent has handled the news, so the
// repaint is requested with the layout settled. A missing or empty surface still causes a repaint,
// which clears the old picture.
void MapImage::FitToPicture() {
  if (!hwnd_) return;
  const vemora::MapSurface* surface = picture_.Surface();
  if (surface && surface->Width() > 0 && surface->Height() > 0) {
    RECT now;
    GetClientRect(hwnd_, &now);
    if (now.right != surface->Width() || now.bottom != surface->Height()) {
      SetWindowPos(hwnd_, nullptr, 0, 0, surface->Width(), surface->Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (const HWND parent = GetParent(hwnd_)) SendMessageW(parent, kImageResized, 0, 0);
    }
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// The client size decides how large a fresh surface becomes, with the designed size standing in
// while there is no window. FitToPicture runs only when the picture reports that it made one.
void MapImage::MakeSurfaceForDrawing() {
  RECT client{0, 0, kDesignedSize, kDesignedSize};
  if (hwnd_) GetClientRect(hwnd_, &client);
  if (picture_.MakeSurfaceForDrawing(client.right, client.bottom)) FitToPicture();
}

void MapImage::MoveTo(vemora::PixelPos p) {
  MakeSurfaceForDrawing();
  picture_.MoveTo(p);
}

void MapImage::LineTo(vemora::PixelPos p) {
  MakeSurfaceForDrawing();
  picture_.LineTo(p);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

vemora::PixelPos MapImage::Position() const { return picture_.Position(); }

}  // namespace vemora::win32
