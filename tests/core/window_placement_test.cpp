// Where the windows go: the main window centred by its designed frame, the
// confirmation box centred and kept inside the monitor, the save dialog a
// third of the way down.
#include "core/window_placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vemora {

// Found by the test framework next to the type, to show points in failures.
static void PrintTo(const ScreenPoint& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

struct Case {
  const char* name;
  ScreenRect screen;
  ScreenSize window;  // unused for the main window (its designed frame counts)
  ScreenPoint expected;
};

TEST(WindowPlacement, MainWindowCentredOnThePrimaryScreenByItsDesignedFrame) {
  const Case cases[] = {
      {"1024x768", {0, 0, 1024, 768}, {}, {201, 170}},
      {"1920x1080", {0, 0, 1920, 1080}, {}, {649, 326}},
      {"odd remainder dropped", {0, 0, 1025, 769}, {}, {201, 170}},
      {"one short of even", {0, 0, 1023, 767}, {}, {200, 169}},
      {"narrower than the frame", {0, 0, 600, 768}, {}, {0, 170}},
      {"one narrower than the frame", {0, 0, 621, 1000}, {}, {0, 286}},
      {"lower than the frame", {0, 0, 1024, 400}, {}, {201, 0}},
      {"smaller both ways", {0, 0, 600, 400}, {}, {0, 0}},
      {"screen not at the origin", {1920, 100, 1024, 768}, {}, {2121, 270}},
      {"screen left of the origin, too small", {-600, -50, 600, 400}, {}, {-600, -50}},
  };
  for (const Case& c : cases) EXPECT_EQ(MainWindowTopLeft(c.screen), c.expected) << c.name;
}

TEST(WindowPlacement, ConfirmBoxCentredOnItsMonitorNeverBeforeItsCorner) {
  const Case cases[] = {
      {"centred, odd remainder dropped", {0, 0, 1024, 768}, {301, 101}, {361, 333}},
      {"second monitor", {1920, 0, 1280, 1024}, {300, 100}, {2410, 462}},
      {"monitor above the origin", {1920, -200, 1280, 1024}, {301, 101}, {1920 + 489, -200 + 461}},
      {"wider than the monitor", {100, 50, 200, 800}, {300, 100}, {100, 400}},
      {"taller than the monitor", {0, 0, 800, 80}, {300, 100}, {250, 0}},
      {"larger both ways", {1920, -200, 1280, 1024}, {1400, 1100}, {1920, -200}},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfirmBoxTopLeft(c.screen, c.window), c.expected) << c.name;
}

TEST(WindowPlacement, SaveDialogAThirdDownTruncatingTowardZero) {
  const Case cases[] = {
      {"1024x768", {0, 0, 1024, 768}, {563, 362}, {230, 135}},
      {"odd width", {0, 0, 1024, 768}, {601, 400}, {211, 122}},
      {"second monitor", {1024, 0, 1280, 1024}, {600, 400}, {1364, 208}},
      {"monitor left of the origin", {-1280, 0, 1280, 1024}, {600, 400}, {-1280 + 340, 208}},
      // Larger than the monitor: no clamping, and -5 / 2 is -2, -5 / 3 is -1.
      {"larger than the monitor", {0, 0, 1024, 768}, {1029, 773}, {-2, -1}},
      {"larger, monitor not at the origin", {100, 100, 1024, 768}, {1031, 776}, {97, 98}},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveDialogTopLeft(c.screen, c.window), c.expected) << c.name;
}

}  // namespace
}  // namespace vemora
