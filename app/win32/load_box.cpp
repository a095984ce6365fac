/*
 * Runs a modal box that follows a load through the LoadBoxWatch callbacks. RunLoadBox builds the
 * template and font and hands a LoadBoxData to LoadBoxProc, which lays the box out, gives its
 * window to on_open and then polls on a timer. The box ends with TRUE once the load is over, told
 * by kLoadEndedMessage or found by the poll, and with FALSE on Cancel, Esc or closing.
 */
#include "load_box.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "core/failure.h"
#include "cursor.h"
#include "dialog_template.h"
#include "gdi.h"
#include "placement.h"
#include "window.h"

namespace vemora::win32 {

namespace {

// How often the bar catches up with the load.
constexpr UINT kBarIntervalMs = 50;
constexpr UINT_PTR kBarTimer = 1;
// Wide enough that a short path still gives the bar room to show progress.
constexpr int kBarMinimumWidth = 320;
constexpr int kMargin = 11;
constexpr int kGap = 6;
constexpr int kBarHeight = 18;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Borrowed pointers to RunLoadBox's arguments; they stay valid because the modal call returns only
// after the box has ended.
struct LoadBoxData {
  HWND owner;
  const std::wstring* text;
  const LoadBoxWatch* watch;
  const std::function<void(HWND)>* on_open;
  HFONT font;
};

void UpdateBar(HWND box, const LoadBoxWatch& watch) {
  SendDlgItemMessageW(box, kLoadBarId, PBM_SETPOS,
                      static_cast<WPARAM>(LoadBarPosition(watch.done(), watch.total())), 0);
}

void LayOutLoadBox(HWND box, const LoadBoxData& data) {
  const HWND text = GetDlgItem(box, kLoadTextId);
  const HWND bar = GetDlgItem(box, kLoadBarId);
  const HWND cancel = GetDlgItem(box, kLoadCancelId);
  for (HWND control : {text, cancel}) SetWindowFont(control, data.font, FALSE);
  SIZE line{0, 0};
  {
    const WindowDc dc(text);
    const Selection font(dc.Get(), data.font);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc.Get(), data.text->c_str(), static_cast<int>(data.text->size()), &r,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    line = {r.right, r.bottom};
  }
  // A text 200 wide and 15 high gives inner 320 and client width 342; the bar then stands at 32,
  // Cancel at 61 (left 133), and the client height is 95.
  const int inner = std::max<int>(line.cx, kBarMinimumWidth);
  const int client_width = kMargin + inner + kMargin;
  int top = kMargin;
  SetWindowPos(text, nullptr, kMargin, top, inner, line.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  top += line.cy + kGap;
  SetWindowPos(bar, nullptr, kMargin, top, inner, kBarHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  top += kBarHeight + kMargin;
  SetWindowPos(cancel, nullptr, (client_width - kButtonWidth) / 2, top, kButtonWidth,
               kButtonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  const int client_height = top + kButtonHeight + kMargin;

  PlaceBox(box, client_width, client_height, data.owner);
}

INT_PTR CALLBACK LoadBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* data = reinterpret_cast<const LoadBoxData*>(lParam);
      // Kept for WM_TIMER, whose parameters do not carry the pointer.
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      SetDlgItemTextW(box, kLoadTextId, data->text->c_str());
      SendDlgItemMessageW(box, kLoadBarId, PBM_SETRANGE32, 0, kLoadBarRange);
      LayOutLoadBox(box, *data);
      UpdateBar(box, *data->watch);
      // Must come before the ended() check below: a load that ends after the check then already
      // knows the window to post to, and one that ended earlier is caught by the check.
      if (*data->on_open) (*data->on_open)(box);
      SetTimer(box, kBarTimer, kBarIntervalMs, nullptr);
      SetFocus(GetDlgItem(box, kLoadCancelId));
      // The load may have ended before the box could be told.
      if (data->watch->ended()) EndDialog(box, TRUE);
      // FALSE keeps the focus set above; TRUE would let the dialog manager choose it.
      return FALSE;
    }
    case WM_TIMER: {
      const auto* data = reinterpret_cast<const LoadBoxData*>(GetWindowLongPtrW(box, DWLP_USER));
      if (data) {
        UpdateBar(box, *data->watch);
        if (data->watch->ended()) EndDialog(box, TRUE);
      }
      return TRUE;
    }
    case kLoadEndedMessage:
      EndDialog(box, TRUE);
      return TRUE;
    case WM_COMMAND:
      if (GET_WM_COMMAND_ID(wParam, lParam) == kLoadCancelId) {  // Cancel and Esc
        // This only closes the box; stopping the load is left to RunLoadBox's caller.
        EndDialog(box, FALSE);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(box, FALSE);
      return TRUE;
    case WM_SETCURSOR:
      // The program's busy pointer, as over the main window meanwhile.
      if (const HCURSOR busy = OverrideCursor::Current()) {
        SetCursor(busy);
        // A dialog procedure's own TRUE only means "handled"; the message's result goes through
        // DWLP_MSGRESULT, and TRUE there halts further cursor processing.
        SetWindowLongPtrW(box, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      KillTimer(box, kBarTimer);
      return FALSE;
  }
  return FALSE;
}

}  // namespace

// Multiplies before dividing to keep the thousandths: 300 of 1200 bytes gives 300000 / 1200 = 250.
// A `done` beyond `total` is capped at the full range.
int LoadBarPosition(std::uint64_t done, std::uint64_t total) {
  // Both stay far below 2^64 / kLoadBarRange: the image data of the largest
  // picture is about 2^35 bytes.
  return total == 0 ? 0 : static_cast<int>(std::min(done, total) * kLoadBarRange / total);
}

bool RunLoadBox(HWND owner, const std::wstring& title, const std::wstring& text,
                const LoadBoxWatch& watch, const std::function<void(HWND)>& on_open) {
  DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                        WS_EX_DLGMODALFRAME, title);
  dialog.AddControl(kStaticAtom, kLoadTextId, SS_LEFT | SS_NOPREFIX | WS_GROUP, L"");
  dialog.AddControl(PROGRESS_CLASSW, kLoadBarId, 0, L"");
  dialog.AddControl(kButtonAtom, kLoadCancelId, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, L"Cancel");

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  const Font font(CreateFontIndirectW(&metrics.lfMessageFont));

  LoadBoxData data{owner, &text, &watch, &on_open, font.Get()};
  const INT_PTR result = DialogBoxIndirectParamW(ProgramInstance(), dialog.Get(), owner,
                                                 LoadBoxProc, reinterpret_cast<LPARAM>(&data));
  // The box itself ends only with TRUE or FALSE, so -1 means that it could not be made.
  if (result == -1) throw vemora::Failure("Out of system resources");
  return result == TRUE;
}

}  // namespace vemora::win32
