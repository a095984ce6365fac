// The main window of the Windows program: its controls where they are laid
// out, their texts and styles, the focus order, the layout on resizing, the
// pointer readout, and closing.
#include <windows.h>

#include <windowsx.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main_window.h"
#include "placement.h"
#include "tools/pngwrite/png_write.h"
#include "window_test_support.h"

namespace vemora::win32::test {
namespace {

// A one-pixel opaque map: enough for Clean to build the 3000 x 3000 surface.
void WriteTinyMap(const std::string& path) {
  namespace pw = vemora::pngwrite;
  pw::Header header;
  header.width = header.height = 1;
  ASSERT_TRUE(pw::WriteFile(path, pw::Encode(header, {pw::Bytes{10, 120, 200}})));
}

class MainWindowTest : public testing::Test {
 protected:
  // Closing a window in a test ends no event loop but the test's own.
  MainWindowTest() { frm_.QuitOnClose = false; }

  // Start-up as the program runs it, up to the shown window.
  void StartUp(bool with_map = true) {
    if (with_map) WriteTinyMap(run_.File("Map.png"));
    frm_.Create();
    frm_.DoCreate();
    frm_.Show(SW_SHOWNORMAL);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == frm_.Handle(); }))
        << "the main window did not come to the front";
  }

  std::wstring Caption() const { return TextOf(frm_.Handle()); }

  // The readout for a pointer move over Image at (x, y), as the window
  // system sends it.
  void MoveOver(int x, int y) {
    SendMessageW(frm_.Image, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }

  // Scrolls as the bar's arrows do: from the start, `position` / the line
  // step lines on (fewer where the range ends).
  void ScrollTo(int bar_message, int position) {
    SendMessageW(frm_.ScrollBox1, bar_message, SB_TOP, 0);  // SB_LEFT for WM_HSCROLL
    for (int i = 0; i < position / ScrollBox::kLineStep; ++i) {
      SendMessageW(frm_.ScrollBox1, bar_message, SB_LINEDOWN, 0);  // SB_LINERIGHT
    }
  }

  FreshRun run_;
  TfrmMain frm_;
};

TEST_F(MainWindowTest, WindowAndControlsStandWhereTheyAreLaidOut) {
  StartUp();
  // Centred on the screen by the designed outer size: (201, 170) on 1024 x 768.
  const POINT expected_at = MainWindowTopLeft(PrimaryScreen());
  EXPECT_EQ(PlacedIn(frm_.Handle()), (Placed{expected_at.x, expected_at.y, 622, 428}));
  if (GetSystemMetrics(SM_CXSCREEN) == 1024 && GetSystemMetrics(SM_CYSCREEN) == 768) {
    EXPECT_EQ(expected_at.x, 201);
    EXPECT_EQ(expected_at.y, 170);
  }
  // With a caption of 20 and a sizing frame of 4 pixels (the test desktop's
  // metrics), the client area is the designed 614 x 400.
  const SIZE client = ClientSize(frm_.Handle());
  EXPECT_EQ(client.cx, 614);
  EXPECT_EQ(client.cy, 400);

  struct Expected {
    const char* name;
    HWND hwnd;
    HWND parent;
    Placed placed;
    const wchar_t* text;
  };
  const std::vector<Expected> controls = {
      {"ScrollBox1", frm_.ScrollBox1, frm_.Handle(), {0, 29, 614, 371}, nullptr},
      {"ToolBar1", frm_.ToolBar1, frm_.Handle(), {0, 0, 614, 29}, nullptr},
      {"Button1", frm_.Button1, frm_.ToolBar1, {0, 2, 75, 23}, L"Clean"},
      {"ToolButton1", frm_.ToolButton1, frm_.ToolBar1, {75, 2, 8, 23}, nullptr},
      {"Button2", frm_.Button2, frm_.ToolBar1, {83, 2, 126, 23}, L"Save Clicked Points"},
      {"ToolButton2", frm_.ToolButton2, frm_.ToolBar1, {209, 2, 8, 23}, nullptr},
      {"CheckBox1", frm_.CheckBox1, frm_.ToolBar1, {217, 2, 80, 23}, L"Draw Lines"},
      {"ToolButton3", frm_.ToolButton3, frm_.ToolBar1, {297, 2, 8, 23}, nullptr},
      {"Panel1", frm_.Panel1, frm_.ToolBar1, {305, 2, 296, 23}, nullptr},
      {"Memo", frm_.Memo, frm_.ScrollBox1, {192, 144, 185, 89}, nullptr},
      // The map surface is built: Image takes its size.
      {"Image", frm_.Image, frm_.ScrollBox1, {0, 0, 3000, 3000}, nullptr},
  };
  for (const Expected& c : controls) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(IsWindow(c.hwnd));
    EXPECT_EQ(GetAncestor(c.hwnd, GA_PARENT), c.parent);
    EXPECT_EQ(PlacedIn(c.hwnd), c.placed);
    if (c.text) {
      EXPECT_EQ(TextOf(c.hwnd), c.text);
    }
    EXPECT_EQ(IsWindowVisible(c.hwnd) != FALSE, c.hwnd != frm_.Memo);
  }
  EXPECT_EQ(Button_GetCheck(frm_.CheckBox1), BST_UNCHECKED);
  EXPECT_FALSE(TextOf(frm_.Panel1).empty()) << "the credit caption";
  EXPECT_EQ(Caption(), L"Vemora");

  // A resizable window with system menu, minimise and maximise boxes.
  const LONG style = GetWindowLongW(frm_.Handle(), GWL_STYLE);
  for (const LONG bit : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_CAPTION}) {
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  // Only the two buttons and the check box take the focus with Tab.
  for (HWND stop : {frm_.Button1, frm_.Button2, frm_.CheckBox1}) {
    EXPECT_TRUE(GetWindowLongW(stop, GWL_STYLE) & WS_TABSTOP);
  }
  for (HWND other : {frm_.ScrollBox1, frm_.ToolBar1, frm_.Panel1, frm_.Image, frm_.Memo}) {
    EXPECT_FALSE(GetWindowLongW(other, GWL_STYLE) & WS_TABSTOP);
  }
}

TEST_F(MainWindowTest, EveryControlUsesTheWindowFont) {
  StartUp();
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(frm_.Button1, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  for (HWND control : {frm_.Button2, frm_.CheckBox1, frm_.Panel1}) {
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), font);
  }
  LOGFONTW logfont{};
  ASSERT_TRUE(GetObjectW(font, sizeof logfont, &logfont));
  // Characters 11 pixels high: 8 points at 96 pixels per inch.
  EXPECT_EQ(logfont.lfHeight, -11);
  EXPECT_EQ(logfont.lfCharSet, DEFAULT_CHARSET);
  // The test desktop has Wine's fonts, "MS Sans Serif" among them.
  EXPECT_EQ(FontFace(font), L"MS Sans Serif");
}

TEST_F(MainWindowTest, WithoutAMapThePictureControlKeepsItsDesignedSizeAndNoBarsShow) {
  // The error box of the failed Clean comes before the window; answer it.
  std::wstring text;
  BoxWatch ok(0, [&](HWND box, DWORD) {
    text = TextOf(GetDlgItem(box, 0xFFFF));
    PressKey(VK_RETURN);
  });
  frm_.Create();
  frm_.DoCreate();
  EXPECT_EQ(ok.Join(), "");
  EXPECT_EQ(text.rfind(L"Cannot open file \"", 0), 0u) << std::string(text.begin(), text.end());
  frm_.Show(SW_SHOWNORMAL);
  EXPECT_EQ(PlacedIn(frm_.Image), (Placed{0, 0, 105, 105}));
  const LONG style = GetWindowLongW(frm_.ScrollBox1, GWL_STYLE);
  EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL)) << "scroll bars without a map";
  // The readout works over that square only.
  MoveOver(104, 104);
  EXPECT_EQ(Caption(), L"Vemora - [-2792.0 2792.0]");
  MoveOver(105, 50);
  EXPECT_EQ(Caption(), L"Vemora - [-2792.0 2792.0]");
}

TEST_F(MainWindowTest, ResizingKeepsTheToolbarAndFillsTheRestWithTheScrollBox) {
  StartUp();
  for (const SIZE outer : {SIZE{900, 700}, SIZE{300, 200}}) {
    SetWindowPos(frm_.Handle(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
    const SIZE client = ClientSize(frm_.Handle());
    EXPECT_EQ(PlacedIn(frm_.ToolBar1), (Placed{0, 0, client.cx, 29}));
    EXPECT_EQ(PlacedIn(frm_.ScrollBox1), (Placed{0, 29, client.cx, client.cy - 29}));
    EXPECT_EQ(PlacedIn(frm_.Image), (Placed{0, 0, 3000, 3000}));
  }
}

// The readout table: the pixel under the pointer, and the caption and the
// application title it gives.
struct Readout {
  int x, y;
  const wchar_t* text;
};

const Readout kUnscrolled[] = {
    {0, 0, L"Vemora - [-3000.0 3000.0]"},
    {1, 0, L"Vemora - [-2998.0 3000.0]"},
    {0, 1, L"Vemora - [-3000.0 2998.0]"},
    {104, 104, L"Vemora - [-2792.0 2792.0]"},
};

TEST_F(MainWindowTest, ReadoutShowsTheWorldPositionInCaptionAndTitle) {
  StartUp();
  EXPECT_EQ(AppTitle(), L"Vemora");
  for (const Readout& r : kUnscrolled) {
    MoveOver(r.x, r.y);
    EXPECT_EQ(Caption(), r.text) << r.x << ", " << r.y;
    EXPECT_EQ(AppTitle(), r.text) << r.x << ", " << r.y;
  }
}

TEST_F(MainWindowTest, ScrolledReadoutGivesTheSurfacePixelUnderThePointer) {
  StartUp();
  RECT view;
  GetClientRect(frm_.ScrollBox1, &view);
  // Each view, scrolled to with the bars, and the pixels of the table it
  // shows; a move comes at the pixel itself, relative to Image.
  constexpr int kEnd = -1;
  struct View {
    int x, y;  // the scroll position, or kEnd for the far end
    std::vector<Readout> readouts;
  };
  const View views[] = {
      {kEnd, kEnd, {{2999, 2999, L"Vemora - [2998.0 -2998.0]"}}},
      {0, kEnd, {{0, 2999, L"Vemora - [-3000.0 -2998.0]"}}},
      {kEnd, 0, {{2999, 0, L"Vemora - [2998.0 3000.0]"}}},
      {1400, 1400,
       {{1500, 1500, L"Vemora - [0.0 0.0]"},
        {1501, 1499, L"Vemora - [2.0 2.0]"},
        {1499, 1501, L"Vemora - [-2.0 -2.0]"}}},
  };
  for (const View& v : views) {
    const std::wstring before = Caption();
    for (const auto& [bar, position] : {std::pair{WM_HSCROLL, v.x}, std::pair{WM_VSCROLL, v.y}}) {
      if (position == kEnd) {
        SendMessageW(frm_.ScrollBox1, bar, SB_BOTTOM, 0);  // SB_RIGHT for WM_HSCROLL
      } else {
        ScrollTo(bar, position);
      }
    }
    // Scrolling alone changes neither caption nor title.
    EXPECT_EQ(Caption(), before);
    EXPECT_EQ(AppTitle(), before);
    for (const Readout& r : v.readouts) {
      SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
      // Image has moved with the view: the pixel is where the view shows it.
      POINT at{r.x, r.y};
      MapWindowPoints(frm_.Image, frm_.ScrollBox1, &at, 1);
      ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < view.right && at.y < view.bottom)
          << "pixel not in view at " << at.x << ", " << at.y;
      MoveOver(r.x, r.y);
      EXPECT_EQ(Caption(), r.text);
      EXPECT_EQ(AppTitle(), r.text);
    }
  }
  // A move over a pixel that the view does not show never reaches the handler.
  ScrollTo(WM_HSCROLL, 0);
  ScrollTo(WM_VSCROLL, 0);
  const std::wstring last = Caption();
  MoveOver(2999, 2999);
  EXPECT_EQ(Caption(), last);
  EXPECT_EQ(AppTitle(), last);
}

// Tab from the start: "Clean", "Draw Lines", "Save Clicked Points", "Clean";
// then closing the window ends the event loop with code 0.
TEST_F(MainWindowTest, TabCyclesInTabOrderAndClosingEndsTheLoop) {
  StartUp();
  const DWORD thread = GetCurrentThreadId();
  std::vector<HWND> seen;
  std::atomic<bool> done{false};
  std::thread keys([&] {
    if (!WaitFor([&] { return FocusOf(thread) == frm_.Button1; })) return;
    seen.push_back(FocusOf(thread));
    for (int i = 0; i < 3; ++i) {
      const HWND before = FocusOf(thread);
      PressKey(VK_TAB);
      if (!WaitFor([&] { return FocusOf(thread) != before; })) break;
      seen.push_back(FocusOf(thread));
    }
    done = true;
    // Alt+F4 closes the window as the system's close key.
    PressKey(VK_F4, VK_MENU);
  });
  // Whatever happens, the loop ends: a watchdog closes the window.
  const UINT_PTR watchdog = SetTimer(nullptr, 0, static_cast<UINT>(kWait.count() * 2),
                                     [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
  frm_.QuitOnClose = true;
  const int code = RunMessageLoop(frm_.Handle());
  KillTimer(nullptr, watchdog);
  keys.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(code, 0) << "99: the window was still open when the watchdog fired";
  EXPECT_FALSE(IsWindow(frm_.Handle())) << "the window is not gone";
  const std::vector<HWND> expected = {frm_.Button1, frm_.CheckBox1, frm_.Button2, frm_.Button1};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace vemora::win32::test
