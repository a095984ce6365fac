// The confirmation box: how it looks and where it stands, and its answer for
// every key and button a user has, given as real input while it is open.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxes.h"
#include "placement.h"
#include "window_test_support.h"

namespace vemora::win32::test {
namespace {

const wchar_t* const kTitle = L"Vemora - [0.0 0.0]";
const wchar_t* const kQuestion = L"You clicked at: 0.0 0.0 - Add to Point List?";

// A plain shown window to own the box, as the main window does.
class Owner {
 public:
  Owner() {
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VemoraTestOwner";
      return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(0, L"VemoraTestOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                            100, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(hwnd_);
  }
  ~Owner() { DestroyWindow(hwnd_); }
  HWND Get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// The box's buttons, found from the watching thread.
HWND Yes(HWND box) { return GetDlgItem(box, kConfirmYesId); }
HWND No(HWND box) { return GetDlgItem(box, kConfirmNoId); }

// One way of answering, done on the open box.
struct Way {
  const char* name;
  std::function<void(HWND box, DWORD thread)> act;
  ConfirmAnswer answer;
};

// Moves the focus to No with Tab and waits until it is there.
void FocusNo(HWND box, DWORD thread) {
  PressKey(VK_TAB);
  WaitFor([&] { return FocusOf(thread) == No(box); });
}

void ClickCloseButton(HWND box, DWORD) {
  POINT at;
  if (CloseButtonOf(box, &at)) ClickAt(at);
}

std::vector<Way> Ways() {
  return {
      {"click on Yes", [](HWND box, DWORD) { ClickAt(CentreOnScreen(Yes(box))); }, ConfirmAnswer::kYes},
      {"click on No", [](HWND box, DWORD) { ClickAt(CentreOnScreen(No(box))); }, ConfirmAnswer::kNo},
      {"Enter on Yes", [](HWND, DWORD) { PressKey(VK_RETURN); }, ConfirmAnswer::kYes},
      {"Space on Yes", [](HWND, DWORD) { PressKey(VK_SPACE); }, ConfirmAnswer::kYes},
      {"Enter on No",
       [](HWND box, DWORD t) {
         FocusNo(box, t);
         PressKey(VK_RETURN);
       },
       ConfirmAnswer::kNo},
      {"Space on No",
       [](HWND box, DWORD t) {
         FocusNo(box, t);
         PressKey(VK_SPACE);
       },
       ConfirmAnswer::kNo},
      {"y", [](HWND, DWORD) { PressKey('Y'); }, ConfirmAnswer::kYes},
      {"Y", [](HWND, DWORD) { PressKey('Y', VK_SHIFT); }, ConfirmAnswer::kYes},
      {"n", [](HWND, DWORD) { PressKey('N'); }, ConfirmAnswer::kNo},
      {"N", [](HWND, DWORD) { PressKey('N', VK_SHIFT); }, ConfirmAnswer::kNo},
      {"y on No", [](HWND box, DWORD t) {
         FocusNo(box, t);
         PressKey('Y');
       }, ConfirmAnswer::kYes},
      {"Esc", [](HWND, DWORD) { PressKey(VK_ESCAPE); }, ConfirmAnswer::kNo},
      {"close button", ClickCloseButton, ConfirmAnswer::kClosed},
      {"Alt+F4", [](HWND, DWORD) { PressKey(VK_F4, VK_MENU); }, ConfirmAnswer::kClosed},
      // Enter and Esc with Shift, Ctrl or Alt held do nothing: the key after
      // them gives the answer.
      {"Shift+Enter, then n", [](HWND, DWORD) { PressKey(VK_RETURN, VK_SHIFT); PressKey('N'); },
       ConfirmAnswer::kNo},
      {"Ctrl+Enter, then n", [](HWND, DWORD) { PressKey(VK_RETURN, VK_CONTROL); PressKey('N'); },
       ConfirmAnswer::kNo},
      {"Alt+Enter, then n", [](HWND, DWORD) { PressKey(VK_RETURN, VK_MENU); PressKey('N'); },
       ConfirmAnswer::kNo},
      {"Shift+Esc, then y", [](HWND, DWORD) { PressKey(VK_ESCAPE, VK_SHIFT); PressKey('Y'); },
       ConfirmAnswer::kYes},
      {"Ctrl+Esc, then y", [](HWND, DWORD) { PressKey(VK_ESCAPE, VK_CONTROL); PressKey('Y'); },
       ConfirmAnswer::kYes},
      {"Alt+Esc, then y", [](HWND, DWORD) { PressKey(VK_ESCAPE, VK_MENU); PressKey('Y'); },
       ConfirmAnswer::kYes},
  };
}

const char* Name(ConfirmAnswer a) {
  switch (a) {
    case ConfirmAnswer::kYes: return "Yes";
    case ConfirmAnswer::kNo: return "No";
    case ConfirmAnswer::kClosed: return "closed";
  }
  return "?";
}

TEST(ConfirmBoxTest, EveryWayOfAnsweringGivesItsAnswer) {
  const Owner owner;
  for (const Way& way : Ways()) {
    SCOPED_TRACE(way.name);
    BoxWatch watch(kConfirmYesId, way.act);
    const ConfirmAnswer got = RunConfirmBox(owner.Get(), kTitle, kQuestion);
    EXPECT_EQ(watch.Join(), "");
    EXPECT_STREQ(Name(got), Name(way.answer));
    // The owner is enabled again once the box has gone.
    EXPECT_TRUE(IsWindowEnabled(owner.Get()));
  }
}

TEST(ConfirmBoxTest, LooksAndStandsAsTheSystemsQuestionBox) {
  const Owner owner;
  struct Seen {
    std::wstring title, text, yes, no;
    Placed box{}, yes_at{}, no_at{};
    LONG style = 0;
    bool owner_enabled = true, has_icon = false;
    HWND focus = nullptr, yes_button = nullptr;
    LRESULT default_id = 0;
  } seen;
  BoxWatch watch(kConfirmYesId, [&](HWND box, DWORD thread) {
    seen.title = TextOf(box);
    seen.text = TextOf(GetDlgItem(box, kConfirmTextId));
    seen.yes = TextOf(Yes(box));
    seen.no = TextOf(No(box));
    seen.box = PlacedIn(box);
    seen.yes_at = PlacedIn(Yes(box));
    seen.no_at = PlacedIn(No(box));
    seen.style = GetWindowLongW(box, GWL_STYLE);
    seen.owner_enabled = IsWindowEnabled(owner.Get());
    seen.focus = FocusOf(thread);
    seen.yes_button = Yes(box);
    DWORD_PTR id = 0;
    SendMessageTimeoutW(box, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 2000, &id);
    seen.default_id = static_cast<LRESULT>(LOWORD(id));
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
          ClassOf(child) == L"Static") {
        seen.has_icon = true;
      }
    }
    PressKey(VK_ESCAPE);
  });
  RunConfirmBox(owner.Get(), kTitle, kQuestion);
  ASSERT_EQ(watch.Join(), "");

  EXPECT_EQ(seen.title, kTitle);
  EXPECT_EQ(seen.text, kQuestion);
  EXPECT_EQ(seen.yes, L"&Yes");
  EXPECT_EQ(seen.no, L"&No");
  EXPECT_FALSE(seen.has_icon);
  // Yes left of No, equal in size, on one row; Yes the default, with the focus.
  EXPECT_LT(seen.yes_at.left + seen.yes_at.width, seen.no_at.left);
  EXPECT_EQ(seen.yes_at.width, seen.no_at.width);
  EXPECT_EQ(seen.yes_at.height, seen.no_at.height);
  EXPECT_EQ(seen.yes_at.top, seen.no_at.top);
  EXPECT_EQ(seen.default_id, IDYES);
  EXPECT_EQ(seen.focus, seen.yes_button);
  // Centred on the screen (the owner's monitor).
  const RECT screen = MonitorOf(owner.Get());
  EXPECT_EQ(seen.box.left, (screen.right - screen.left - seen.box.width) / 2 + screen.left);
  EXPECT_EQ(seen.box.top, (screen.bottom - screen.top - seen.box.height) / 2 + screen.top);
  // Fixed size, a close button only; the owner disabled while it is open.
  EXPECT_TRUE(seen.style & WS_SYSMENU);
  EXPECT_FALSE(seen.style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_FALSE(seen.owner_enabled);
}

TEST(ConfirmBoxTest, TabAndArrowsMoveTheFocusBetweenTheButtons) {
  const Owner owner;
  std::vector<std::wstring> focus;
  BoxWatch watch(kConfirmYesId, [&](HWND, DWORD thread) {
    auto step = [&](WORD vk, WORD modifier) {
      const HWND before = FocusOf(thread);
      PressKey(vk, modifier);
      WaitFor([&] { return FocusOf(thread) != before; });
      focus.push_back(TextOf(FocusOf(thread)));
    };
    step(VK_TAB, 0);
    step(VK_TAB, VK_SHIFT);
    step(VK_RIGHT, 0);
    step(VK_LEFT, 0);
    PressKey(VK_RETURN);  // on Yes again
  });
  EXPECT_EQ(RunConfirmBox(owner.Get(), kTitle, kQuestion), ConfirmAnswer::kYes);
  EXPECT_EQ(watch.Join(), "");
  const std::vector<std::wstring> expected = {L"&No", L"&Yes", L"&No", L"&Yes"};
  EXPECT_EQ(focus, expected);
}

}  // namespace
}  // namespace vemora::win32::test
