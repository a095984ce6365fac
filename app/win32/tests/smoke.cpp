// A quick look at the Windows program's window layer as a whole, run by hand
// under Wine with an X display (or on Windows):
//   wine build/windows/app/win32/vemora-win32-smoke.exe
// It makes the main window with a stand-in map loader, then drives the
// readout, the confirmation box, path drawing, the error box and the load
// box through the window's own messages, and prints what did not hold.
// Every wait is bounded.
#include <windows.h>

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "app_title.h"
#include "boxes.h"
#include "core/failure.h"
#include "core/load_job.h"
#include "load_box.h"
#include "main_window.h"
#include "placement.h"
#include "unicode.h"

using namespace vemora::win32;

namespace {

// Failed checks so far. The run goes on after a failure, and main turns a nonzero count into exit
// code 1.
int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("FAILED: %s\n", what.c_str());
  } else {
    std::printf("ok: %s\n", what.c_str());
  }
  // Flushed line by line, so the results so far are visible even if a later step hangs or crashes.
  std::fflush(stdout);
}

// Gives the control's outer rectangle in the parent's client coordinates. MapWindowPoints takes
// the RECT as two points, hence the count of 2.
RECT RectIn(HWND control, HWND parent) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool RectIs(HWND control, HWND parent, int left, int top, int width, int height) {
  const RECT r = RectIn(control, parent);
  return r.left == left && r.top == top && r.right - r.left == width && r.bottom - r.top == height;
}

// Text beyond 1023 characters is cut off; the zeroed buffer makes a window without text give an
// empty string.
std::wstring Text(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

// Serves messages until `done` holds or the deadline passes.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // A steady clock keeps the limit right even if the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Sleeps until input arrives or 20 ms pass, so `done` is tested again even when no message
    // comes, without spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// What the next modal box is to be answered with; run from a thread timer,
// which every modal loop dispatches. Gives up (closing the box) after 5 s.
std::function<bool(HWND box)> g_answer;
// Timer ticks since the current answer was set; AnswerNextBox resets it for each box.
int g_ticks = 0;

// Finds a visible dialog of this thread, or null. #32770 is the window class Windows gives its
// standard dialogs. The callback hands its find back through the LPARAM, and returning FALSE ends
// the enumeration.
HWND FindBox() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t cls[32] = {};
        GetClassNameW(window, cls, 32);
        if (std::wstring(cls) == L"#32770" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

void CALLBACK AnswerTick(HWND, UINT, UINT_PTR id, DWORD) {
  if (!g_answer) {  // withdrawn: no box was to come
    KillTimer(nullptr, id);
    return;
  }
  const HWND box = FindBox();
  // An answer that returns false stays in place and is tried again at the next tick, which lets it
  // wait for the box to be ready.
  if (box && g_answer && g_answer(box)) {
    g_answer = nullptr;
    KillTimer(nullptr, id);
    return;
  }
  // Ticks are 50 ms apart, so the 101st unanswered one comes after about 5 s. Closing the box lets
  // the blocked caller return, and the run goes on with a failure counted.
  if (++g_ticks > 100) {
    Check(false, "a box came and was answered in time");
    if (box) PostMessageW(box, WM_CLOSE, 0, 0);
    g_answer = nullptr;
    KillTimer(nullptr, id);
  }
}

// Must be called before the step that opens the box, because that step does not return until the
// box is closed. The answer then runs inside the box's modal loop, so locals it captures by
// reference are still alive.
void AnswerNextBox(std::function<bool(HWND)> answer) {
  g_answer = std::move(answer);
  g_ticks = 0;
  // A timer without a window gets its ID from the system; AnswerTick receives that ID and uses it
  // to stop the timer.
  SetTimer(nullptr, 0, 50, AnswerTick);
}

// Makes a map without reading a file and ignores both arguments. The layout, readout and scrolling
// checks count on its 3000 x 3000 size.
vemora::LoadedMap WhiteMap(const std::string&, vemora::png::LoadObserver*) {
  vemora::LoadedMap loaded;
  loaded.surface = vemora::MapSurface::Create(3000, 3000);
  return loaded;
}

// Scrolls the pixel into the scroll box's visible part: only there do
// moves and presses count.
void ShowPixel(TfrmMain& frm, int x, int y) {
  // Keeps 100 pixels of margin to the left and above where there is room. ScrollTo limits the far
  // side: asking for 2899 near the right edge gives the last full page instead.
  frm.ScrollBoxControl().ScrollTo(std::max(0, x - 100), std::max(0, y - 100));
}

void MoveOver(TfrmMain& frm, int x, int y) {
  ShowPixel(frm, x, y);
  // Coordinates in the message are relative to the picture control, not the visible part, so the
  // scroll position is not subtracted.
  SendMessageW(frm.Image, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

void Press(TfrmMain& frm, int x, int y) {
  ShowPixel(frm, x, y);
  // Sent rather than posted: the call returns after the press is fully handled, including any
  // confirmation box. An answer must therefore be set beforehand.
  SendMessageW(frm.Image, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}

}  // namespace

int main() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  // Registers the standard and progress bar classes, which must exist before a window or box
  // creates controls of those kinds.
  InitCommonControlsEx(&controls);
  SetAppTitle(kInitialTitle);

  TfrmMain frm;
  frm.QuitOnClose = false;
  // The loader is set before DoCreate, because DoCreate already loads the map.
  frm.SetMapLoading({WhiteMap, kLoadBoxDelay});
  frm.Create();
  frm.DoCreate();
  frm.Show(SW_SHOWNORMAL);
  // The result is not checked here; if the focus does not arrive in time, the focus check further
  // down reports it.
  PumpUntil([&] { return GetFocus() == frm.Button1; }, std::chrono::seconds(5));

  // Layout.
  RECT outer;
  GetWindowRect(frm.Handle(), &outer);
  const POINT centred = MainWindowTopLeft(PrimaryScreen());
  RECT client;
  GetClientRect(frm.Handle(), &client);
  RECT framed{0, 0, 614, 400};
  // The expected outer size comes from the window's actual styles, since frame thickness differs
  // between systems and themes.
  AdjustWindowRectEx(&framed, static_cast<DWORD>(GetWindowLongW(frm.Handle(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(frm.Handle(), GWL_EXSTYLE)));
  Check(client.right == 614 && client.bottom == 400, "client area 614 x 400");
  Check(outer.right - outer.left == framed.right - framed.left &&
            outer.bottom - outer.top == framed.bottom - framed.top,
        "outer size: the client area with the system's frame");
  std::printf("outer size %ld x %ld\n", outer.right - outer.left, outer.bottom - outer.top);
  Check(outer.left == centred.x && outer.top == centred.y, "centred on the primary screen");
  Check(RectIs(frm.ToolBar1, frm.Handle(), 0, 0, client.right, 29), "ToolBar1 along the top");
  Check(RectIs(frm.ScrollBox1, frm.Handle(), 0, 29, client.right, client.bottom - 29),
        "ScrollBox1 fills the rest");
  Check(GetWindowLongW(frm.ScrollBox1, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, "ScrollBox1 sunken");
  Check(RectIs(frm.Button1, frm.ToolBar1, 0, 2, 75, 23), "Button1 at 0, 2, 75 x 23");
  Check(RectIs(frm.Button2, frm.ToolBar1, 83, 2, 126, 23), "Button2 at 83, 2, 126 x 23");
  Check(RectIs(frm.CheckBox1, frm.ToolBar1, 217, 2, 80, 23), "CheckBox1 at 217, 2, 80 x 23");
  Check(RectIs(frm.Panel1, frm.ToolBar1, 305, 2, 296, 23), "Panel1 at 305, 2, 296 x 23");
  Check(Text(frm.Button1) == L"Clean" && Text(frm.Button2) == L"Save Clicked Points" &&
            Text(frm.CheckBox1) == L"Draw Lines" && Text(frm.Panel1) == kCredit,
        "captions");
  Check(!IsWindowVisible(frm.Memo), "Memo hidden");
  Check(RectIs(frm.Image, frm.ScrollBox1, 0, 0, 3000, 3000), "Image 3000 x 3000 at the top-left");
  const LONG box_style = GetWindowLongW(frm.ScrollBox1, GWL_STYLE);
  Check((box_style & WS_HSCROLL) && (box_style & WS_VSCROLL), "both scroll bars with the map");
  std::printf("window font: %ls\n", FontFace(GetWindowFont(frm.Button1)).c_str());
  Check(Text(frm.Handle()) == L"Vemora", "caption Vemora at start");

  // Focus and Tab order.
  Check(GetFocus() == frm.Button1, "focus on Clean at start");
  // The tab order differs from the order on screen: Draw Lines comes second although it stands to
  // the right of Save Clicked Points.
  const HWND after_clean = GetNextDlgTabItem(frm.Handle(), frm.Button1, FALSE);
  const HWND after_draw = GetNextDlgTabItem(frm.Handle(), after_clean, FALSE);
  const HWND after_save = GetNextDlgTabItem(frm.Handle(), after_draw, FALSE);
  Check(after_clean == frm.CheckBox1 && after_draw == frm.Button2 && after_save == frm.Button1,
        "Tab: Clean, Draw Lines, Save Clicked Points, Clean");
  {
    // Right and Down step forward along the tab order, Left and Up back.
    struct Step {
      WPARAM key;
      HWND focus;
    };
    bool arrows_right = true;
    // The third Right wraps from the last control to the first, and the Left after it wraps back.
    // Each step starts from the focus the previous one left.
    for (const Step& step : {Step{VK_RIGHT, frm.CheckBox1}, Step{VK_RIGHT, frm.Button2},
                             Step{VK_RIGHT, frm.Button1}, Step{VK_LEFT, frm.Button2},
                             Step{VK_DOWN, frm.Button1}, Step{VK_UP, frm.Button2},
                             Step{VK_UP, frm.CheckBox1}, Step{VK_LEFT, frm.Button1}}) {
      MSG key{};
      key.hwnd = GetFocus();
      key.message = WM_KEYDOWN;
      key.wParam = step.key;
      // The running result stands last in the condition, so the key is still delivered after an
      // earlier step has failed and the later steps start from the focus they expect.
      arrows_right = NavigateMainWindow(frm.Handle(), key) && GetFocus() == step.focus && arrows_right;
    }
    Check(arrows_right, "Right and Down move forward along the tab order, Left and Up back");
    // Enter on a focused button is taken and clicks nothing: on Save
    // Clicked Points it opens no dialog (one that came would be closed).
    SetFocus(frm.Button1);
    for (int i = 0; i < 2; ++i) {  // Tab, Tab: as the user gets there
      MSG tab{};
      tab.hwnd = GetFocus();
      tab.message = WM_KEYDOWN;
      tab.wParam = VK_TAB;
      NavigateMainWindow(frm.Handle(), tab);
    }
    bool dialog_came = false;
    AnswerNextBox([&](HWND box) {
      dialog_came = true;
      PostMessageW(box, WM_CLOSE, 0, 0);
      return true;
    });
    MSG enter{};
    enter.hwnd = frm.Button2;
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    const bool taken = NavigateMainWindow(frm.Handle(), enter);
    // Withdraws the answer. The next tick finds none and stops its timer without counting a
    // failure.
    g_answer = nullptr;
    Check(taken && !dialog_came && GetFocus() == frm.Button2, "Enter on a focused button presses nothing");
    // The window given the focus itself passes it on to its control.
    SetFocus(frm.Handle());
    Check(GetFocus() == frm.Button2, "the window's focus goes to the control that had it");
    SetFocus(frm.Button1);
  }

  // Readout.
  struct Case {
    int x, y;
    const wchar_t* text;
  };
  // One pixel is two units, with the origin at (1500, 1500) and y growing upward: x = 2999 gives 2
  // x 1499 = 2998, and y = 1499 gives 2.
  for (const Case& c : {Case{0, 0, L"Vemora - [-3000.0 3000.0]"},
                        Case{2999, 2999, L"Vemora - [2998.0 -2998.0]"},
                        Case{1500, 1500, L"Vemora - [0.0 0.0]"},
                        Case{1501, 1499, L"Vemora - [2.0 2.0]"}}) {
    MoveOver(frm, c.x, c.y);
    Check(Text(frm.Handle()) == c.text && AppTitle() == c.text, Utf8(c.text));
  }
  // Scrolled: the pointer over the scroll box's client (10, 10) is over the
  // surface pixel (1010, 1010).
  frm.ScrollBoxControl().ScrollTo(1000, 1000);
  // Here the real pointer is moved, so the system itself finds the window under it and the message
  // arrives later, hence the wait. Pixel 1010 reads 2 x (1010 - 1500) = -980, and y the opposite.
  POINT at{10, 10};
  ClientToScreen(frm.ScrollBox1, &at);
  SetCursorPos(at.x, at.y);
  Check(PumpUntil([&] { return Text(frm.Handle()) == L"Vemora - [-980.0 980.0]"; },
                  std::chrono::seconds(5)),
        "readout under the pointer when scrolled");
  // Takes the real pointer off the map, so its moves do not replace the readout that the next
  // checks expect.
  SetCursorPos(0, 0);
  // Leaves the title at [0.0 0.0] and the scroll position at 1400, 1400, which puts pixel (0, 0)
  // out of view for the next move.
  MoveOver(frm, 1500, 1500);
  // Outside the visible part nothing counts.
  SendMessageW(frm.Image, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
  Check(Text(frm.Handle()) == L"Vemora - [0.0 0.0]", "a move outside the visible part is not over the map");

  // The confirmation box: each way of closing it.
  bool box_looked_right = false;
  AnswerNextBox([&](HWND box) {
    const HWND yes = GetDlgItem(box, kConfirmYesId);
    const HWND no = GetDlgItem(box, kConfirmNoId);
    RECT ry, rn;
    GetWindowRect(yes, &ry);
    GetWindowRect(no, &rn);
    const LONG style = GetWindowLongW(box, GWL_STYLE);
    box_looked_right = Text(box) == L"Vemora - [0.0 0.0]" &&
                       Text(GetDlgItem(box, kConfirmTextId)) ==
                           L"You clicked at: 0.0 0.0 - Add to Point List?" &&
                       Text(yes) == L"&Yes" && Text(no) == L"&No" && ry.left < rn.left &&
                       ry.right - ry.left == rn.right - rn.left && GetFocus() == yes &&
                       !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) && (style & WS_SYSMENU) &&
                       !IsWindowEnabled(frm.Handle());
    // Posted, not sent: the dialog handles its keyboard keys as it takes messages from the queue,
    // and a sent message would bypass that.
    PostMessageW(yes, WM_KEYDOWN, VK_RETURN, 0);  // Enter on Yes
    return true;
  });
  Press(frm, 1500, 1500);
  Check(box_looked_right, "confirmation box: title, question, buttons, focus, frame, owner disabled");
  Check(frm.Points().Text() == "0.0 0.0\r\n", "Enter answers Yes");

  // The comma expression posts the key and then yields true, which marks the box as answered.
  AnswerNextBox([](HWND box) { return PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0), (void)box, true; });
  // This pixel stands for 1000.0 2000.0, so a wrongly accepted answer would show as a second line
  // in the list.
  Press(frm, 2000, 500);
  AnswerNextBox([](HWND box) { return PostMessageW(box, WM_CLOSE, 0, 0), true; });
  Press(frm, 2000, 500);
  AnswerNextBox([](HWND box) { return SendMessageW(GetDlgItem(box, kConfirmNoId), BM_CLICK, 0, 0), true; });
  Press(frm, 2000, 500);
  Check(frm.Points().Text() == "0.0 0.0\r\n", "Esc, closing and No add nothing");
  // The letter matches the underlined key of the &Yes button, so no Alt is needed.
  AnswerNextBox([](HWND box) { return PostMessageW(GetFocus(), WM_CHAR, 'y', 0), (void)box, true; });
  Press(frm, 2000, 500);
  Check(frm.Points().Text() == "0.0 0.0\r\n1000.0 2000.0\r\n", "the key Y answers Yes");
  {
    // Tab moves the focus to No, and Enter then answers No.
    AnswerNextBox([](HWND box) {
      // Posted messages keep their order, so the Tab has already moved the focus when the Enter is
      // taken.
      PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
      PostMessageW(GetDlgItem(box, kConfirmNoId), WM_KEYDOWN, VK_RETURN, 0);
      return true;
    });
    Check(RunConfirmBox(frm.Handle(), L"t", L"q") == ConfirmAnswer::kNo, "Tab, then Enter on No answers No");
  }
  {
    // The point list cannot tell Esc from closing, as both add nothing, so RunConfirmBox is called
    // directly to compare its results.
    ConfirmAnswer esc = ConfirmAnswer::kYes, closed = ConfirmAnswer::kYes;
    AnswerNextBox([](HWND box) { return PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0), (void)box, true; });
    esc = RunConfirmBox(frm.Handle(), L"t", L"q");
    AnswerNextBox([](HWND box) { return PostMessageW(box, WM_CLOSE, 0, 0), true; });
    closed = RunConfirmBox(frm.Handle(), L"t", L"q");
    Check(esc == ConfirmAnswer::kNo && closed == ConfirmAnswer::kClosed,
          "Esc answers No, closing answers nothing");
  }

  // Path drawing.
  Button_SetCheck(frm.CheckBox1, BST_CHECKED);
  // The line is expected although both boxes are answered No: drawing does not depend on the point
  // being added.
  auto answer_no = [](HWND box) { return SendMessageW(GetDlgItem(box, kConfirmNoId), BM_CLICK, 0, 0), true; };
  AnswerNextBox(answer_no);
  Press(frm, 100, 200);
  AnswerNextBox(answer_no);
  Press(frm, 300, 200);
  // The pointer is kept for the cancelled load further down, where the same address shows that the
  // surface was not replaced.
  const vemora::MapSurface* surface = frm.ImageControl().Surface();
  const vemora::Rgb black{0, 0, 0}, white{255, 255, 255};
  Check(surface && surface->Pixel(100, 200) == black && surface->Pixel(299, 200) == black &&
            surface->Pixel(300, 200) == white && surface->Pixel(99, 200) == white,
        "a line from (100, 200) to (300, 200), its end left white");

  // What a repaint of the whole visible map costs (a figure, not a check).
  {
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRepaints = 50;
    for (int i = 0; i < kRepaints; ++i) {
      InvalidateRect(frm.Image, nullptr, FALSE);
      // UpdateWindow paints before it returns, so each round is a full repaint instead of being
      // merged with the next.
      UpdateWindow(frm.Image);
    }
    // GDI may hold calls back in a batch; flushing before the clock is read counts them in the
    // time.
    GdiFlush();
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    RECT visible;
    GetClientRect(frm.ScrollBox1, &visible);
    std::printf("repainting the visible %ld x %ld pixels: %lld us each\n", visible.right,
                visible.bottom, static_cast<long long>(spent.count() / kRepaints));
  }

  // The error box: title, text with its full stop.
  bool error_box_right = false;
  frm.SetMapLoading({[](const std::string&, vemora::png::LoadObserver*) -> vemora::LoadedMap {
                       throw vemora::Failure("Map went away");
                     },
                     kLoadBoxDelay});
  AnswerNextBox([&](HWND box) {
    // Press sends no mouse move, so the title still holds the readout from pixel (1500, 1500). The
    // message thrown has no full stop, while the box must show one.
    error_box_right = Text(box) == L"Vemora - [0.0 0.0]" &&
                      Text(GetDlgItem(box, 0xFFFF)) == L"Map went away.";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
  });
  SendMessageW(frm.Button1, BM_CLICK, 0, 0);
  Check(error_box_right, "error box titled with the readout, text with a full stop");
  Check(frm.Points().Text() == "0.0 0.0\r\n1000.0 2000.0\r\n", "a failed Clean keeps the points");

  // The load box: a load that goes on until it is stopped; Cancel stops it
  // and changes nothing.
  frm.SetMapLoading({[](const std::string&, vemora::png::LoadObserver* observer) {
                       const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                       // Reports 1 of 4 parts done, which puts the bar at 250, and goes on until
                       // Continue returns false. The 10 s deadline ends the load even if Cancel
                       // does not work.
                       while (observer->Continue(1, 4) && std::chrono::steady_clock::now() < deadline)
                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                       return WhiteMap("", nullptr);
                     },
                     kLoadBoxDelay});
  bool load_box_right = false, busy_over_window = false, busy_over_box = false;
  const auto clicked = std::chrono::steady_clock::now();
  std::chrono::milliseconds box_after{0};
  AnswerNextBox([&](HWND box) {
    // Taken when a tick finds the box, so the figure can run about one tick, 50 ms, past the
    // moment the box appeared.
    box_after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    // The text must name the full path of Map.png in the current directory, so the expected value
    // is built from wherever the program was started.
    std::wstring expected = Wide(vemora::LoadingText(Utf8(std::wstring(folder) + L"\\Map.png")));
    load_box_right = Text(GetDlgItem(box, kLoadTextId)) == expected &&
                     SendDlgItemMessageW(box, kLoadBarId, PBM_GETPOS, 0, 0) == 250 &&
                     Text(box) == AppTitle();
    // The busy pointer over the disabled main window and over the box.
    const HCURSOR busy = LoadCursorW(nullptr, IDC_APPSTARTING);
    // Cleared before each message, so a busy pointer left from earlier cannot pass the check.
    SetCursor(nullptr);
    // HTERROR is the hit code Windows reports for a disabled window, as the main window is while
    // the load box is open.
    SendMessageW(frm.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(frm.Handle()),
                 MAKELPARAM(HTERROR, WM_MOUSEMOVE));
    busy_over_window = GetCursor() == busy;
    SetCursor(nullptr);
    SendMessageW(box, WM_SETCURSOR, reinterpret_cast<WPARAM>(box), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    busy_over_box = GetCursor() == busy;
    // Comes last, as the controls and pointer must be read while the load is still running.
    SendMessageW(GetDlgItem(box, kLoadCancelId), BM_CLICK, 0, 0);
    return true;
  });
  SendMessageW(frm.Button1, BM_CLICK, 0, 0);
  std::printf("load box after %lld ms\n", static_cast<long long>(box_after.count()));
  Check(box_after.count() >= 500, "the load box waits 500 ms");
  Check(load_box_right, "load box: text, bar at a quarter, title");
  Check(busy_over_window && busy_over_box, "the busy pointer over the window and the load box");
  SetCursor(nullptr);
  SendMessageW(frm.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(frm.Handle()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  Check(GetCursor() == LoadCursorW(nullptr, IDC_ARROW), "the arrow again once Clean is over");
  Check(frm.ImageControl().Surface() == surface && frm.Points().Text() == "0.0 0.0\r\n1000.0 2000.0\r\n",
        "a cancelled load changes nothing");

  // Without a map at start: the error box before the window, titled
  // "Vemora"; then a 105 x 105 picture area without scroll bars, which the
  // first drawing press turns white.
  // As in a new run: the title and the path state from the start.
  SetAppTitle(kInitialTitle);
  // The path state lives outside the window object, so a new window does not reset it; left set,
  // the first press below would continue the path drawn earlier.
  vemora::PathStarted = false;
  {
    TfrmMain bare;
    bare.QuitOnClose = false;
    bare.SetMapLoading({[](const std::string&, vemora::png::LoadObserver*) -> vemora::LoadedMap {
                          throw vemora::Failure("No map");
                        },
                        kLoadBoxDelay});
    bare.Create();
    bool before_window = false;
    // Set before DoCreate, since the failing load opens its box inside that call.
    AnswerNextBox([&](HWND box) {
      before_window = !IsWindowVisible(bare.Handle()) && Text(box) == L"Vemora" &&
                      Text(GetDlgItem(box, 0xFFFF)) == L"No map.";
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    });
    bare.DoCreate();
    Check(before_window, "a failed FormCreate shows its box, titled Vemora, before the window");
    bare.Show(SW_SHOWNORMAL);
    const LONG style = GetWindowLongW(bare.ScrollBox1, GWL_STYLE);
    Check(RectIs(bare.Image, bare.ScrollBox1, 0, 0, 105, 105) && !(style & (WS_HSCROLL | WS_VSCROLL)),
          "105 x 105 and no scroll bars without a map");
    // No scrolling is needed, as the whole area is in view. The scale is the same as with a map: 2
    // x (104 - 1500) = -2792.
    SendMessageW(bare.Image, WM_MOUSEMOVE, 0, MAKELPARAM(104, 104));
    Check(Text(bare.Handle()) == L"Vemora - [-2792.0 2792.0]", "readout at (104, 104)");
    Button_SetCheck(bare.CheckBox1, BST_CHECKED);
    AnswerNextBox(answer_no);
    Press(bare, 50, 50);
    AnswerNextBox(answer_no);
    // The line runs from column 50 up to but not including 104, so the last column stays white and
    // 103 is the last black pixel.
    Press(bare, 104, 50);
    const vemora::MapSurface* white = bare.ImageControl().Surface();
    Check(white && white->Width() == 105 && white->Height() == 105 && white->Pixel(50, 50) == black &&
              white->Pixel(103, 50) == black && white->Pixel(104, 50) == vemora::Rgb{255, 255, 255} &&
              white->Pixel(50, 51) == vemora::Rgb{255, 255, 255},
          "drawing without a map: a white 105 x 105 surface, the line on it");
  }

  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
