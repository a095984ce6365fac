// The Windows window layer's plain helpers: the text edge between UTF-16 and
// UTF-8, where windows go on a screen, and the load box's bar.
#include <gtest/gtest.h>

#include <string>

#include "load_box.h"
#include "main_window.h"
#include "placement.h"
#include "unicode.h"

namespace vemora::win32 {
namespace {

TEST(Unicode, RoundTripsEveryPlane) {
  // ASCII, Latin-1, a CJK character, and one beyond the BMP (a surrogate pair).
  const std::wstring wide = L"Map \u00e9t\u00e9 \u5730\u56f3 \U0001F5FA.png";
  const std::string utf8 = "Map \xc3\xa9t\xc3\xa9 \xe5\x9c\xb0\xe5\x9b\xb3 \xf0\x9f\x97\xba.png";
  EXPECT_EQ(Utf8(wide), utf8);
  EXPECT_EQ(Wide(utf8), wide);
  EXPECT_EQ(Utf8(L""), "");
  EXPECT_EQ(Wide(""), L"");
}

TEST(Unicode, BrokenInputBecomesReplacementCharacters) {
  EXPECT_EQ(Utf8(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "a\xef\xbf\xbd" "b");
  // A byte of the active code page is no UTF-8.
  EXPECT_EQ(Wide("caf\xe9"), L"caf\ufffd");
}

TEST(Unicode, KeepsEmbeddedNulAndLength) {
  const std::wstring wide(L"a\0b", 3);
  EXPECT_EQ(Utf8(wide), std::string("a\0b", 3));
  EXPECT_EQ(Wide(std::string("a\0b", 3)), wide);
}

// The rules themselves are checked in the core's tests; here only that a
// RECT (right and bottom, not a size) off the origin reaches them whole.
TEST(Placement, RectsOffTheOriginConverted) {
  const RECT second{1920, -200, 1920 + 1280, -200 + 1024};
  POINT at = MainWindowTopLeft(second);
  EXPECT_EQ(at.x, 1920 + 329);
  EXPECT_EQ(at.y, -200 + 298);
  at = ConfirmBoxTopLeft(second, SIZE{301, 101});
  EXPECT_EQ(at.x, 1920 + 489);
  EXPECT_EQ(at.y, -200 + 461);
  at = SaveDialogTopLeft(RECT{-1280, 0, 0, 1024}, SIZE{600, 400});
  EXPECT_EQ(at.x, -1280 + 340);
  EXPECT_EQ(at.y, 208);
}

TEST(Start, FirstShowCommandFollowsTheLauncherOnlyForMaximisedAndMinimisedInactive) {
  struct Case {
    int asked;
    int shown;
  };
  for (const Case& c : {Case{SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},
                        Case{SW_SHOWMINNOACTIVE, SW_SHOWMINNOACTIVE},
                        Case{SW_SHOWNORMAL, SW_SHOWNORMAL}, Case{SW_SHOWDEFAULT, SW_SHOWNORMAL},
                        Case{SW_HIDE, SW_SHOWNORMAL}, Case{SW_SHOWMINIMIZED, SW_SHOWNORMAL},
                        Case{SW_MINIMIZE, SW_SHOWNORMAL}, Case{SW_SHOWNOACTIVATE, SW_SHOWNORMAL},
                        Case{SW_SHOWNA, SW_SHOWNORMAL}, Case{SW_SHOW, SW_SHOWNORMAL},
                        Case{SW_RESTORE, SW_SHOWNORMAL}, Case{-1, SW_SHOWNORMAL}}) {
    EXPECT_EQ(FirstShowCommand(c.asked), c.shown) << "asked " << c.asked;
  }
}

TEST(LoadBox, Bar) {
  EXPECT_EQ(LoadBarPosition(0, 0), 0);
  EXPECT_EQ(LoadBarPosition(5, 0), 0);
  EXPECT_EQ(LoadBarPosition(1, 4), 250);
  EXPECT_EQ(LoadBarPosition(9, 4), kLoadBarRange);
  EXPECT_EQ(LoadBarPosition(std::uint64_t{1} << 35, std::uint64_t{1} << 35), kLoadBarRange);
}

}  // namespace
}  // namespace vemora::win32
