// The main window's flow as both window layers run it, over a window without
// widgets that answers as told and writes down what the flow asks of it.
#include "main_flow.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failure.h"
#include "point_file_fixture.h"
#include "test_system.h"
#include "world.h"

namespace vemora {
namespace {

using Calls = std::vector<std::string>;
using Lines = std::vector<std::string>;

class FakeWindow : public MainWindowSide {
 public:
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& text) override {
    // The log keeps the text as the flow gave it, while the caption keeps what shown makes of it,
    // so a test can tell the two apart.
    calls.push_back("SetCaption " + text);
    caption = shown(text);
  }
  void SetAppTitle(const std::string& text) override {
    calls.push_back("SetAppTitle " + text);
    title = text;
  }
  bool Confirm(const std::string& question) override {
    calls.push_back("Confirm " + question);
    // The question is logged before the throw, so a failing box still leaves its Confirm entry in
    // the log.
    if (box_fails) throw Failure("Out of system resources");
    return yes;
  }
  // Reading the check box or the caption is not logged, so expected logs hold just the calls that
  // change, ask or draw something.
  bool DrawLinesChecked() const override { return draw_lines; }
  void MoveTo(PixelPos p) override { Draw("MoveTo", p); }
  void LineTo(PixelPos p) override { Draw("LineTo", p); }
  bool RunSaveDialog(std::string* chosen) override {
    calls.push_back("RunSaveDialog");
    // On cancel the chosen name is left untouched; the false return is the sole signal.
    if (!dialog_returns) return false;
    *chosen = *dialog_returns;
    return true;
  }

  // Only the drawing calls, in order.
  Calls Drawing() const {
    Calls drawn;
    for (const std::string& c : calls)
      if (c.rfind("MoveTo ", 0) == 0 || c.rfind("LineTo ", 0) == 0) drawn.push_back(c);
    return drawn;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // its bool adds 0 or 1.
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  std::string caption = "Vemora";
  std::string title = "Vemora";
  // What the window shows (and reads back) for a caption that it is given.
  std::function<std::string(const std::string&)> shown = [](const std::string& t) { return t; };
  bool yes = true;
  bool box_fails = false;
  bool draw_lines = false;
  bool canvas_fails = false;
  std::optional<std::string> dialog_returns;  // none: the dialog was cancelled
  Calls calls;

 private:
  void Draw(const char* what, PixelPos p) {
    // Logged before the failure check, so a refused drawing call still shows up as attempted.
    calls.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    if (canvas_fails) throw Failure("Canvas does not allow drawing");
  }
};

// Each test starts as a fresh run: PathStarted is program-wide.
class MainFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { PathStarted = false; }
  // Reset afterwards as well, so a path started here does not reach tests outside this fixture
  // that run in the same program.
  void TearDown() override { PathStarted = false; }

  void PressYes(int X, int Y) {
    // The answer stays Yes after this call, so a test that wants No must set it again before its
    // next press.
    window_.yes = true;
    flow_.ImageMouseDown(X, Y);
  }

  // Must be declared before the flow, which is built from it: members are initialized in
  // declaration order.
  FakeWindow window_;
  MainFlow flow_{window_};
};

// Where Clean's surface goes; what it does with it is Clean's own test.
struct Holder : SurfaceHolder {
  // The surface is owned by the unnamed parameter, so it is freed when the call ends.
  void SetSurface(std::unique_ptr<MapSurface>) override {}
};

// A load that went through: a surface and nothing to report.
LoadedMap LoadedFine() { return {MapSurface::Create(MapSurfaceSize, MapSurfaceSize), {}}; }

// A pixel spans two world units, with y growing upwards: x is 2 * 1501 - 3000 = 2 and y is 3000 -
// 2 * 1499 = 2. The last pixel, 2999, therefore gives 2998 and -2998, not 3000.
TEST_F(MainFlowTest, ReadoutSetsTheCaptionThenTheTitle) {
  const struct {
    PixelPos pixel;
    const char* text;
  } cases[] = {
      {{0, 0}, "Vemora - [-3000.0 3000.0]"},
      {{2999, 2999}, "Vemora - [2998.0 -2998.0]"},
      {{0, 2999}, "Vemora - [-3000.0 -2998.0]"},
      {{2999, 0}, "Vemora - [2998.0 3000.0]"},
      {{1500, 1500}, "Vemora - [0.0 0.0]"},
      {{1501, 1499}, "Vemora - [2.0 2.0]"},
      {{1499, 1501}, "Vemora - [-2.0 -2.0]"},
      {{104, 104}, "Vemora - [-2792.0 2792.0]"},  // the picture control without a map
  };
  for (const auto& c : cases) {
    // Clears the log but not the caption, which carries over; neighbouring cases need different
    // texts, or SetCaption would not be called.
    window_.calls.clear();
    flow_.ImageMouseMove(c.pixel.x, c.pixel.y);
    EXPECT_EQ(window_.calls, (Calls{std::string("SetCaption ") + c.text, std::string("SetAppTitle ") + c.text}))
        << c.pixel.x << "," << c.pixel.y;
    EXPECT_EQ(window_.caption, c.text);
    EXPECT_EQ(window_.title, c.text);
  }
}

TEST_F(MainFlowTest, TitleIsTheCaptionAsTheWindowReadsItBack) {
  // A window that keeps only the first 16 characters of a caption.
  window_.shown = [](const std::string& t) { return t.substr(0, 16); };
  flow_.ImageMouseMove(1500, 1500);
  // "Vemora - [" takes 10 of the 16 characters, which leaves "0.0 0." for the title.
  EXPECT_EQ(window_.calls, (Calls{"SetCaption Vemora - [0.0 0.0]", "SetAppTitle Vemora - [0.0 0."}));
}

TEST_F(MainFlowTest, CaptionThatAlreadyReadsSoIsNotSetAgain) {
  // Set directly instead of through SetCaption, so the log starts without an entry for it.
  window_.caption = "Vemora - [2.0 2.0]";
  flow_.ImageMouseMove(1501, 1499);
  flow_.ImageMouseMove(1501, 1499);
  EXPECT_EQ(window_.Count("SetCaption "), 0);
  EXPECT_EQ(window_.title, "Vemora - [2.0 2.0]");  // the title still follows the caption
  // The next pixel changes it again.
  window_.calls.clear();
  flow_.ImageMouseMove(1502, 1499);
  EXPECT_EQ(window_.calls, (Calls{"SetCaption Vemora - [4.0 2.0]", "SetAppTitle Vemora - [4.0 2.0]"}));
}

TEST_F(MainFlowTest, QuestionAndWhatYesAndNoDo) {
  const struct {
    PixelPos pixel;
    const char* question;
    const char* line;
  } cases[] = {
      {{1500, 1500}, "You clicked at: 0.0 0.0 - Add to Point List?", "0.0 0.0"},
      {{2000, 500}, "You clicked at: 1000.0 2000.0 - Add to Point List?", "1000.0 2000.0"},
      {{0, 0}, "You clicked at: -3000.0 3000.0 - Add to Point List?", "-3000.0 3000.0"},
      {{2999, 2999}, "You clicked at: 2998.0 -2998.0 - Add to Point List?", "2998.0 -2998.0"},
      {{0, 2999}, "You clicked at: -3000.0 -2998.0 - Add to Point List?", "-3000.0 -2998.0"},
      {{1499, 1501}, "You clicked at: -2.0 -2.0 - Add to Point List?", "-2.0 -2.0"},
      {{104, 104}, "You clicked at: -2792.0 2792.0 - Add to Point List?", "-2792.0 2792.0"},
  };
  for (const auto& c : cases) {
    for (const bool yes : {true, false}) {
      // A new window and flow for each answer, so the list starts empty and the log holds one
      // press.
      FakeWindow window;
      window.yes = yes;
      MainFlow flow(window);
      flow.ImageMouseDown(c.pixel.x, c.pixel.y);
      // Compares the whole log: with the lines box unchecked by default, a press asks its question
      // and draws nothing.
      EXPECT_EQ(window.calls, Calls{std::string("Confirm ") + c.question});
      EXPECT_EQ(flow.Points().Lines(), yes ? Lines{c.line} : Lines{}) << c.line << (yes ? " Yes" : " No");
    }
  }
}

TEST_F(MainFlowTest, ListTextIsTheAnsweredYesLinesInOrder) {
  PressYes(1500, 1500);
  window_.yes = false;
  // This press is answered No, so its line, "-1600.0 1600.0", must be absent from the text.
  flow_.ImageMouseDown(700, 700);
  PressYes(2000, 500);
  PressYes(0, 0);
  const std::string text = flow_.Points().Text();
  EXPECT_EQ(text, "0.0 0.0\r\n1000.0 2000.0\r\n-3000.0 3000.0\r\n");
  // With a CR LF after each line, the last one included, the lengths are 9 + 15 + 16 = 40.
  EXPECT_EQ(text.size(), 40u);
}

TEST_F(MainFlowTest, PathIsDrawnAfterTheQuestionWhateverTheAnswer) {
  window_.draw_lines = true;
  window_.yes = false;
  flow_.ImageMouseDown(100, 200);
  window_.yes = true;
  flow_.ImageMouseDown(300, 200);
  // The declined first press still places the pen, so the path can start at a point that the list
  // does not hold.
  EXPECT_EQ(window_.calls, (Calls{"Confirm You clicked at: -2800.0 2600.0 - Add to Point List?",
                                  "MoveTo 100,200",
                                  "Confirm You clicked at: -2400.0 2600.0 - Add to Point List?",
                                  "LineTo 300,200"}));
  EXPECT_EQ(flow_.Points().Lines(), Lines{"-2400.0 2600.0"});
}

TEST_F(MainFlowTest, FirstCheckedPressPlacesThePenLaterOnesDrawAndUncheckedOnesDoNothing) {
  const struct {
    bool checked;
    PixelPos pixel;
    Calls drawn;
    bool started_after;
  } steps[] = {
      // Presses before "Draw Lines" is first checked leave no mark on the path.
      {false, {700, 700}, {}, false},
      {false, {900, 100}, {}, false},
      {true, {100, 200}, {"MoveTo 100,200"}, true},
      {true, {300, 200}, {"LineTo 300,200"}, true},
      {true, {300, 200}, {"LineTo 300,200"}, true},
      {true, {300, 400}, {"LineTo 300,400"}, true},
      {false, {50, 50}, {}, true},  // unchecking resets nothing
      {true, {600, 400}, {"LineTo 600,400"}, true},
  };
  // The steps share one flow and one PathStarted, so their order matters: each expects the state
  // the one before it left.
  for (const auto& s : steps) {
    window_.draw_lines = s.checked;
    window_.calls.clear();
    flow_.ImageMouseDown(s.pixel.x, s.pixel.y);
    EXPECT_EQ(window_.Drawing(), s.drawn) << s.pixel.x << "," << s.pixel.y;
    EXPECT_EQ(PathStarted, s.started_after) << s.pixel.x << "," << s.pixel.y;
  }
}

TEST_F(MainFlowTest, CleanDoesNotResetThePath) {
  window_.draw_lines = true;
  flow_.ImageMouseDown(100, 200);
  Holder holder;
  ASSERT_TRUE(flow_.FinishClean(MapFileName, LoadedFine(), holder));
  // With the flag still set, the next press must ask for LineTo, not MoveTo.
  EXPECT_TRUE(PathStarted);
  // The new surface's own drawing position is where this line starts.
  window_.calls.clear();
  flow_.ImageMouseDown(1500, 1500);
  EXPECT_EQ(window_.Drawing(), Calls{"LineTo 1500,1500"});
}

TEST_F(MainFlowTest, FailedBoxEndsThePressBeforeThePath) {
  window_.draw_lines = true;
  // Starts the path and adds one point, so the failing press below has something it could wrongly
  // extend.
  PressYes(10, 10);
  window_.box_fails = true;
  // The exception leaves the press at the question, before the point is added and before the pen
  // is moved.
  EXPECT_THROW(flow_.ImageMouseDown(100, 200), Failure);
  EXPECT_EQ(window_.Drawing(), Calls{"MoveTo 10,10"});
  EXPECT_EQ(flow_.Points().Lines(), Lines{"-2980.0 2980.0"});
}

TEST_F(MainFlowTest, CanvasFailureLeavesThePathNotStarted) {
  window_.draw_lines = true;
  window_.canvas_fails = true;
  EXPECT_THROW(flow_.ImageMouseDown(50, 50), Failure);
  // The flag may be set only once MoveTo has returned; set earlier, the next press would draw a
  // line from a pen that was never placed.
  EXPECT_FALSE(PathStarted);
  window_.canvas_fails = false;
  window_.calls.clear();
  flow_.ImageMouseDown(104, 50);
  EXPECT_EQ(window_.Drawing(), Calls{"MoveTo 104,50"});  // still the first drawing press
}

class MainFlowFileTest : public MainFlowTest {
 protected:
  void SetUp() override {
    MainFlowTest::SetUp();
    dir_ = test::MakeTestFolder();
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works with
    // an empty folder name.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    test::RemoveTestFolder(dir_);
    MainFlowTest::TearDown();
  }
  std::string Path(const std::string& name) const { return test::Join(dir_, name); }

  // The two points of the file's worked example: (-2000, 1500), then (600, -250).
  void PickTwoPoints() {
    // Pixel 500 gives 2 * 500 - 3000 = -2000 and 750 gives 3000 - 2 * 750 = 1500; likewise 1800
    // and 1625 give 600 and -250.
    PressYes(500, 750);
    PressYes(1800, 1625);
    ASSERT_EQ(flow_.Points().Lines(), (Lines{"-2000.0 1500.0", "600.0 -250.0"}));
  }

  std::string dir_;
};

// FinishClean has three outcomes: true with the list emptied, false for a stopped load, and a
// Failure for the other cases. The last two must keep the points.
TEST_F(MainFlowFileTest, CleanEmptiesTheListOnlyWhenItGoesThrough) {
  const struct {
    const char* what;
    // A callable rather than a ready map, so each map is made inside the try block below, where a
    // failure while loading counts as well.
    std::function<LoadedMap()> load;
    bool throws;
    bool finished;
    bool emptied;
  } cases[] = {
      {"loaded", LoadedFine, false, true, true},
      {"stopped", [] { return LoadedMap{MapSurface::Create(8, 8), {png::Error::kStopped}}; }, false, false, false},
      {"missing", [this] { return LoadMap(Path("Map.png")); }, true, false, false},
      {"not a picture", [] { return LoadedMap{MapSurface::Create(8, 8), {png::Error::kBadSignature}}; }, true,
       false, false},
      {"drawing failed", [] { return LoadedMap{MapSurface::Create(8, 8), {{}, png::Error::kNoSuchPaletteEntry}}; },
       true, false, false},
      {"no surface", [] { return LoadedMap{nullptr, {}}; }, true, false, false},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    MainFlow flow(window);
    flow.ImageMouseDown(1500, 1500);
    flow.ImageMouseDown(0, 0);
    Holder holder;
    // Stays false when FinishClean throws, which is what the throwing cases expect.
    bool finished = false;
    bool threw = false;
    try {
      finished = flow.FinishClean(MapFileName, c.load(), holder);
    } catch (const Failure&) {
      threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.what;
    EXPECT_EQ(finished, c.finished) << c.what;
    EXPECT_EQ(flow.Points().Lines(), c.emptied ? Lines{} : (Lines{"0.0 0.0", "-3000.0 3000.0"})) << c.what;
  }
}

// The lines take 16 and 14 bytes with their CR LF, 30 in all, the size checked after saving.
const char kTwoPoints[] = "-2000.0 1500.0\r\n600.0 -250.0\r\n";

TEST_F(MainFlowFileTest, CancelWritesNothing) {
  PickTwoPoints();
  MakeFile(Path("route.txt"), "kept");
  // Picking the points logged two questions; without this the comparison below would see them too.
  window_.calls.clear();
  flow_.SavePoints();
  EXPECT_EQ(window_.calls, Calls{"RunSaveDialog"});
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
  EXPECT_EQ(ReadFile(Path("route.txt")), "kept");
}

TEST_F(MainFlowFileTest, WritesTheListUnderTheNameWithTxt) {
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {
      {"route.csv", "route.txt"},
      {"route.TXT", "route.txt"},
      {"route", "route.txt"},
      {"my.route.old", "my.route.txt"},
  };
  PickTwoPoints();
  for (const auto& c : cases) {
    // A folder of its own for each name, with a dot in it that must not count.
    const std::string folder = Path(std::string("for ") + c.chosen);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // In the first case this is the very file chosen in the dialog; the save must write route.txt
    // beside it and leave it unchanged.
    MakeFile(test::Join(folder, "route.csv"), "x,y\n");
    window_.dialog_returns = test::Join(folder, c.chosen);
    flow_.SavePoints();
    // Comparing the whole folder also catches a leftover temporary file or a file under the chosen
    // name.
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"route.csv", c.written})) << c.chosen;
    const std::optional<std::string> bytes = ReadFile(test::Join(folder, c.written));
    // Stops here when the file is missing, since the next lines dereference the optional.
    ASSERT_TRUE(bytes) << c.chosen;
    EXPECT_EQ(*bytes, kTwoPoints) << c.chosen;
    EXPECT_EQ(bytes->size(), 30u) << c.chosen;
    EXPECT_EQ(ReadFile(test::Join(folder, "route.csv")), "x,y\n") << c.chosen;
  }
  EXPECT_EQ(flow_.Points().Lines().size(), 2u);  // saving leaves the list alone
}

TEST_F(MainFlowFileTest, NextSaveWritesEveryPointAgain) {
  PickTwoPoints();
  window_.dialog_returns = Path("route.csv");
  flow_.SavePoints();
  PressYes(1500, 1500);
  flow_.SavePoints();
  // The second save replaces the first file instead of adding to it; appending would repeat the
  // first two lines.
  EXPECT_EQ(ReadFile(Path("route.txt")), std::string(kTwoPoints) + "0.0 0.0\r\n");
}

TEST_F(MainFlowFileTest, FailedSaveLeavesTheListAsItWas) {
  PickTwoPoints();
  // This folder is never created, so the file cannot be created in it.
  const std::string missing = Path("missing");
  window_.dialog_returns = test::Join(missing, "route.csv");
  // Stays empty if the save does not throw, and the comparison with the expected start then fails.
  std::string message;
  try {
    flow_.SavePoints();
  } catch (const Failure& f) {
    message = f.what();
  }
  // Names the .txt file, not the chosen .csv. Only this start is compared, because the system's
  // own text follows and differs between platforms.
  const std::string expected_start = "Cannot create file \"" + test::Join(missing, "route.txt") + "\". ";
  EXPECT_EQ(message.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(flow_.Points().Lines(), (Lines{"-2000.0 1500.0", "600.0 -250.0"}));
  // The failed save must neither create the missing folder nor leave a file behind.
  EXPECT_TRUE(Entries(dir_).empty());
}

}  // namespace
}  // namespace vemora
