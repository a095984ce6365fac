/*
 * Scrolls one child window inside a bordered window. Bar and wheel messages work out a wanted
 * position and pass it to ScrollTo, which stores it in position_ and calls UpdateScrollBars to
 * limit it, set both bars and move the child. Size changes go to UpdateScrollBars directly. Until
 * Create has made the window the update returns at once, and without content the extent counts as
 * zero.
 */
#include "scroll_box.h"

#include <windowsx.h>

#include <algorithm>

#include "map_image.h"
#include "window.h"

namespace vemora::win32 {

namespace {

void RegisterScrollBoxClass() {
  // The static initialiser registers the class once per process, however many scroll boxes are
  // made; a failed registration is not tried again.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = InstanceWindowProc<ScrollBox>;
    wc.hInstance = ProgramInstance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ScrollBox::kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

SIZE WindowSize(HWND window) {
  RECT r{};
  // With no window the rectangle stays zeroed, so the size is 0 x 0 and no bar is needed.
  if (window) GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

int WheelLines() {
  // The preset 3 stands if the system call fails.
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return static_cast<int>(lines);
}

}  // namespace

HWND ScrollBox::Create(HWND parent, int left, int top, int width, int height) {
  RegisterScrollBoxClass();
  // The sunken single border; the children are clipped out of its painting.
  CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT, kClassName, L"",
                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, left, top, width, height, parent,
                  nullptr, ProgramInstance(), this);
  // CreateWindowExW's result is not stored here; hwnd_ is set through the `this` passed as
  // creation parameter, by the befriended InstanceWindowProc.
  return hwnd_;
}

LRESULT ScrollBox::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_MSG(hwnd, WM_SIZE, OnSize);
    HANDLE_MSG(hwnd, WM_HSCROLL, OnHScroll);
    HANDLE_MSG(hwnd, WM_VSCROLL, OnVScroll);
    HANDLE_MSG(hwnd, WM_MOUSEWHEEL, OnMouseWheel);
    HANDLE_MSG(hwnd, WM_COMMAND, OnCommand);
    case WM_MOUSEHWHEEL:
      OnMouseHWheel(GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    case kImageResized:
      UpdateScrollBars();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void ScrollBox::UpdateScrollBars() {
  // SetScrollInfo can show or hide a bar, which resizes the client area and sends WM_SIZE back
  // here; the flag stops that nested call.
  if (!hwnd_ || updating_) return;
  updating_ = true;
  // The client area as it would be without bars.
  RECT client;
  GetClientRect(hwnd_, &client);
  const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
  const int bar_width = GetSystemMetrics(SM_CXVSCROLL);
  const int bar_height = GetSystemMetrics(SM_CYHSCROLL);
  // GetClientRect leaves out bars already shown, so their thickness is added back. Otherwise the
  // outcome would depend on the bars' present state.
  const int full_width = client.right + ((style & WS_VSCROLL) ? bar_width : 0);
  const int full_height = client.bottom + ((style & WS_HSCROLL) ? bar_height : 0);
  const SIZE content = WindowSize(content_);
  // A bar appears when the content is larger than what is left of the client
  // area beside the other bar; twice round settles both.
  bool horizontal = false, vertical = false;
  // With 17-pixel bars, a 300 x 200 area and 290 x 250 content, round one finds just the vertical
  // bar needed; round two sees 290 > 283 and adds the horizontal one.
  for (int round = 0; round < 2; ++round) {
    horizontal = content.cx > full_width - (vertical ? bar_width : 0);
    vertical = content.cy > full_height - (horizontal ? bar_height : 0);
  }
  const int page_width = std::max(0, full_width - (vertical ? bar_width : 0));
  const int page_height = std::max(0, full_height - (horizontal ? bar_height : 0));
  // Content smaller than the page gives an upper limit of 0, which brings the child back to the
  // top-left.
  position_.x = std::clamp<int>(position_.x, 0, std::max<int>(0, content.cx - page_width));
  position_.y = std::clamp<int>(position_.y, 0, std::max<int>(0, content.cy - page_height));

  // A bar whose page holds the whole range hides itself.
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = std::max<int>(0, content.cx - 1);
  info.nPage = static_cast<UINT>(horizontal ? page_width : std::max<int>(page_width, content.cx + 1));
  info.nPos = position_.x;
  SetScrollInfo(hwnd_, SB_HORZ, &info, TRUE);
  info.nMax = std::max<int>(0, content.cy - 1);
  info.nPage = static_cast<UINT>(vertical ? page_height : std::max<int>(page_height, content.cy + 1));
  info.nPos = position_.y;
  SetScrollInfo(hwnd_, SB_VERT, &info, TRUE);
  updating_ = false;
  // The child moves opposite to the scroll: position 100 puts its left edge at -100.
  if (content_)
    SetWindowPos(content_, nullptr, -position_.x, -position_.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ScrollBox::ScrollTo(int x, int y) {
  // Callers may pass values out of range, since the update limits them.
  position_ = {x, y};
  UpdateScrollBars();
}

void ScrollBox::OnSize(HWND /*hwnd*/, UINT /*state*/, int /*cx*/, int /*cy*/) { UpdateScrollBars(); }

// Gives the wanted position without limiting it. SB_BOTTOM, for one, yields the content's last
// pixel, which ScrollTo brings back to the last full page.
int ScrollBox::Scrolled(int bar, UINT code, int /*pos*/) const {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(hwnd_, bar, &info);
  const int page = static_cast<int>(info.nPage);
  switch (code) {
    case SB_LINEUP: return info.nPos - kLineStep;
    case SB_LINEDOWN: return info.nPos + kLineStep;
    case SB_PAGEUP: return info.nPos - page;
    case SB_PAGEDOWN: return info.nPos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return info.nTrackPos;  // 32 bits, unlike the message's 16
    case SB_TOP: return info.nMin;
    case SB_BOTTOM: return info.nMax;
    default: return info.nPos;
  }
}

void ScrollBox::OnHScroll(HWND /*hwnd*/, HWND /*control*/, UINT code, int pos) {
  ScrollTo(Scrolled(SB_HORZ, code, pos), position_.y);
}

void ScrollBox::OnVScroll(HWND /*hwnd*/, HWND /*control*/, UINT code, int pos) {
  ScrollTo(position_.x, Scrolled(SB_VERT, code, pos));
}

void ScrollBox::OnMouseWheel(HWND /*hwnd*/, int /*x*/, int /*y*/, int delta, UINT /*keys*/) {
  // Each notch moves three lines (the desktop's setting), at most a page;
  // without a vertical bar the wheel does nothing.
  if (!(GetWindowLongW(hwnd_, GWL_STYLE) & WS_VSCROLL)) return;
  // Fine-grained wheels send parts of a notch, so the remainder is kept: two deltas of 60 make one
  // notch. Division truncates toward zero, so -180 gives -1 and leaves -60.
  wheel_rest_ += delta;
  const int notches = wheel_rest_ / WHEEL_DELTA;
  if (notches == 0) return;
  wheel_rest_ -= notches * WHEEL_DELTA;
  RECT client;
  GetClientRect(hwnd_, &client);
  const int lines = WheelLines();
  // WHEEL_PAGESCROLL is the largest UINT and so arrives here as -1; it has to be tested before
  // lines is multiplied.
  const int step = lines == static_cast<int>(WHEEL_PAGESCROLL)
                       ? client.bottom
                       : std::min<int>(lines * kLineStep, client.bottom);
  ScrollTo(position_.x, position_.y - notches * step);
}

void ScrollBox::OnMouseHWheel(int delta) {
  if (!(GetWindowLongW(hwnd_, GWL_STYLE) & WS_HSCROLL)) return;
  // This remainder is separate from the vertical one, so part notches in one direction do not
  // count in the other.
  hwheel_rest_ += delta;
  const int notches = hwheel_rest_ / WHEEL_DELTA;
  if (notches == 0) return;
  hwheel_rest_ -= notches * WHEEL_DELTA;
  RECT client;
  GetClientRect(hwnd_, &client);
  ScrollTo(position_.x + notches * std::min<int>(WheelLines() * kLineStep, client.right), position_.y);
}

void ScrollBox::OnCommand(HWND hwnd, int id, HWND control, UINT code) {
  // The hidden Memo's notices are the main window's business, if anyone's.
  if (const HWND parent = GetParent(hwnd))
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

}  // namespace vemora::win32
