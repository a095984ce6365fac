// Clean through the window: the map built at start and on "Clean", and what
// a failed Clean leaves alone.
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "core/map_surface.h"
#include "window_test_support.h"

using vemora::Rgb;
using vemora::app::TfrmMain;
using vemora::test::Answer;
using vemora::test::OnNextModal;
using vemora::test::PressAt;

namespace {

// Runs the main window against a Map.png written to a fresh folder, then checks the surface, pen,
// point list, scroll position and title it ends up with. A test sets up the file first, calls
// DoCreate, shows the window, and where needed draws with PressAt before clicking Button1. Where
// an error box matters, its answer is armed before the step that may open it, because the box has
// to be closed before that step can return. What the box showed travels back to the test through a
// shared ErrorBoxSeen.
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
// Three different channel values, so a red and blue swap between surface and screen would show up
// in a comparison.
constexpr Rgb kMapColour{10, 120, 200};

const char* const kBadHeader =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corruped, try obtaining it again.";

// What an error box showed.
struct ErrorBoxSeen {
  // The defaults match no real error box, so a box that never opened cannot pass for a critical
  // one with an OK button.
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  bool ok_button = false;
  bool main_window_visible = false;
};

// Arms an answer for the next message box and hands it to the caller, who learns from Done()
// whether a box came. The handler copies the shared pointer, so the record lives as long as the
// handler does; main_window is a plain pointer and must still exist when the box opens.
std::unique_ptr<vemora::test::ModalAnswer> ExpectErrorBox(std::shared_ptr<ErrorBoxSeen> seen,
                                                          const QWidget* main_window) {
  return OnNextModal<QMessageBox>([=](QMessageBox* box) {
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    seen->buttons = static_cast<int>(box->buttons().size());
    seen->ok_button = box->button(QMessageBox::Ok) != nullptr;
    seen->main_window_visible = main_window->isVisible();
    // The click closes the box, so everything worth recording is read before it.
    box->button(QMessageBox::Ok)->click();
  });
}

void Show(TfrmMain& frm) {
  // The checks on visible scroll bars need this, since a child widget counts as visible only once
  // its window is shown.
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
}

}  // namespace

class CleanTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { run_ = std::make_unique<vemora::test::FreshRun>(); }
  void cleanup() {
    // Dropped before the check, because a failing QVERIFY2 returns at once and would skip whatever
    // followed it.
    run_.reset();
    QVERIFY2(!watchdog_.Fired(), "a modal box was left open");
  }

  void mapThatFailsAtStart_data();
  void mapThatFailsAtStart();
  void mapDrawnAtStart();
  void failedCleanKeepsSurfaceLinesAndPoints_data();
  void failedCleanKeepsSurfaceLinesAndPoints();
  void cleanWipesLinesEmptiesListAndKeepsView();
  void drawingFailureLeavesNewWhiteSurface();

 private:
  // Lives as long as the test object and so spans all its tests, whereas run_ is made anew for
  // each data row.
  vemora::test::ModalWatchdog watchdog_;
  std::unique_ptr<vemora::test::FreshRun> run_;
};

void CleanTest::mapThatFailsAtStart_data() {
  QTest::addColumn<bool>("fileExists");
  // Qt Test builds the rows before init() runs, when run_ holds no folder, so the path is filled
  // in later by the test itself.
  QTest::addColumn<QString>("expectedText");  // %1: the working folder
  QTest::newRow("missing") << false
                           << "Cannot open file \"%1/Map.png\". No such file or directory.";
  QTest::newRow("empty file") << true << kBadHeader;
}

void CleanTest::mapThatFailsAtStart() {
  QFETCH(bool, fileExists);
  QFETCH(QString, expectedText);
  if (fileExists) {
    // Opening for writing creates a file of zero length, and the end of the block closes it before
    // DoCreate looks for it.
    QFile empty(run_->File("Map.png"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
  }

  TfrmMain frm;
  auto seen = std::make_shared<ErrorBoxSeen>();
  auto answer = ExpectErrorBox(seen, &frm);
  frm.DoCreate();
  QVERIFY(answer->Done());
  QCOMPARE(seen->title, QStringLiteral("Vemora"));
  // The bad header text has no place marker, and QString::arg warns when there is nothing to
  // replace, so it is compared as it stands.
  QCOMPARE(seen->text, expectedText.contains("%1") ? expectedText.arg(run_->Path()) : expectedText);
  QCOMPARE(seen->icon, QMessageBox::Critical);
  QCOMPARE(seen->buttons, 1);
  QVERIFY(seen->ok_button);
  QVERIFY(!seen->main_window_visible);  // shown before the window

  // Start-up goes on: the window opens without a map.
  Show(frm);
  QVERIFY(frm.Image->Surface() == nullptr);
  // Without a surface the control stays at 105 by 105, which fits the scroll box and leaves both
  // bars hidden.
  QCOMPARE(frm.Image->geometry(), QRect(0, 0, 105, 105));
  QVERIFY(!frm.ScrollBox1->horizontalScrollBar()->isVisible());
  QVERIFY(!frm.ScrollBox1->verticalScrollBar()->isVisible());
  QVERIFY(frm.Points().Empty());
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora"));
}

void CleanTest::mapDrawnAtStart() {
  QVERIFY(vemora::test::WriteMap(run_->File("Map.png"), 1000, 800, kMapColour));
  TfrmMain frm;
  auto seen = std::make_shared<ErrorBoxSeen>();
  auto answer = ExpectErrorBox(seen, &frm);
  frm.DoCreate();
  QVERIFY2(!answer->Done(), qPrintable(seen->text));
  answer.reset();

  const vemora::MapSurface* s = frm.Image->Surface();
  QVERIFY(s);
  QCOMPARE(QSize(s->Width(), s->Height()), QSize(3000, 3000));
  QCOMPARE(frm.Image->size(), QSize(3000, 3000));
  QCOMPARE(s->Pixel(0, 0), kMapColour);
  // The map covers x 0 to 999 and y 0 to 799. This is its last pixel; the next two checks step
  // just past its right and bottom edges.
  QCOMPARE(s->Pixel(999, 799), kMapColour);
  QCOMPARE(s->Pixel(1000, 0), kWhite);
  QCOMPARE(s->Pixel(0, 800), kWhite);
  QCOMPARE(s->Pixel(2999, 2999), kWhite);
  QVERIFY(frm.Points().Empty());

  // What the control paints is the surface, colours in the right order.
  Show(frm);
  // The grab starts at (990, 790), so its pixel (5, 5) is surface pixel (995, 795), on the map,
  // and (15, 15) is (1005, 805), beyond it.
  const QImage shown = frm.Image->grab(QRect(990, 790, 20, 20)).toImage();
  QCOMPARE(shown.pixelColor(5, 5), QColor(kMapColour.r, kMapColour.g, kMapColour.b));
  QCOMPARE(shown.pixelColor(15, 15), QColor(Qt::white));
  QVERIFY(frm.ScrollBox1->horizontalScrollBar()->isVisible());
  QVERIFY(frm.ScrollBox1->verticalScrollBar()->isVisible());
}

void CleanTest::failedCleanKeepsSurfaceLinesAndPoints_data() {
  QTest::addColumn<bool>("replaceWithEmptyFile");
  QTest::addColumn<QString>("expectedText");
  QTest::newRow("map removed")
      << false << "Cannot open file \"%1/Map.png\". No such file or directory.";
  QTest::newRow("map made empty") << true << kBadHeader;
}

void CleanTest::failedCleanKeepsSurfaceLinesAndPoints() {
  QFETCH(bool, replaceWithEmptyFile);
  QFETCH(QString, expectedText);
  QVERIFY(vemora::test::WriteMap(run_->File("Map.png"), 1000, 800, kMapColour));
  TfrmMain frm;
  frm.DoCreate();
  Show(frm);
  // Kept so that the address can be compared after the failed Clean.
  const vemora::MapSurface* surface = frm.Image->Surface();
  QVERIFY(surface);

  frm.CheckBox1->setChecked(true);
  // The first press starts the path and the second draws from there to (300, 200).
  PressAt(frm, {100, 200}, Answer::kYes);
  PressAt(frm, {300, 200}, Answer::kYes);
  QCOMPARE(surface->Pixel(100, 200), kBlack);
  // A line leaves out its end pixel, so x = 299 is the last black one.
  QCOMPARE(surface->Pixel(299, 200), kBlack);
  const std::vector<std::string> lines = frm.Points().Lines();
  QCOMPARE(lines.size(), std::size_t{2});
  // Pixel (1500, 1500), the middle of the 3000 by 3000 surface, is the world origin. The readout
  // it puts in the title must also appear as the error box's title.
  vemora::test::MoveOver(&frm, vemora::test::PixelInWindow(frm, {1500, 1500}));
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora - [0.0 0.0]"));

  QVERIFY(QFile::remove(run_->File("Map.png")));
  if (replaceWithEmptyFile) {
    QFile empty(run_->File("Map.png"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
  }
  auto seen = std::make_shared<ErrorBoxSeen>();
  auto answer = ExpectErrorBox(seen, &frm);
  QTest::mouseClick(frm.Button1, Qt::LeftButton);
  QVERIFY(answer->Done());
  QCOMPARE(seen->title, QStringLiteral("Vemora - [0.0 0.0]"));
  QCOMPARE(seen->text, expectedText.contains("%1") ? expectedText.arg(run_->Path()) : expectedText);
  QCOMPARE(seen->icon, QMessageBox::Critical);

  // Nothing was replaced: the same surface with its map and lines, the same
  // drawing position, the same list.
  QCOMPARE(frm.Image->Surface(), surface);
  QCOMPARE(surface->Pixel(0, 0), kMapColour);
  QCOMPARE(surface->Pixel(200, 200), kBlack);
  QCOMPARE(surface->Position(), (vemora::PixelPos{300, 200}));
  QCOMPARE(frm.Points().Lines(), lines);
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora - [0.0 0.0]"));
}

void CleanTest::cleanWipesLinesEmptiesListAndKeepsView() {
  QVERIFY(vemora::test::WriteMap(run_->File("Map.png"), 1000, 800, kMapColour));
  TfrmMain frm;
  frm.DoCreate();
  Show(frm);
  frm.CheckBox1->setChecked(true);
  PressAt(frm, {100, 200}, Answer::kYes);
  // A press answered No still draws its line but adds no entry, hence three presses and two list
  // lines.
  PressAt(frm, {300, 200}, Answer::kNo);
  PressAt(frm, {1200, 200}, Answer::kYes);
  // x = 1000 is the first column right of the map, so this pixel must turn white after Clean,
  // while (200, 200) must turn back to the map colour.
  QCOMPARE(frm.Image->Surface()->Pixel(1000, 200), kBlack);
  QCOMPARE(frm.Points().Lines().size(), std::size_t{2});
  // Values other than zero, so a view that jumped back to the corner would be noticed.
  frm.ScrollBox1->horizontalScrollBar()->setValue(500);
  frm.ScrollBox1->verticalScrollBar()->setValue(400);

  auto seen = std::make_shared<ErrorBoxSeen>();
  auto answer = ExpectErrorBox(seen, &frm);
  QTest::mouseClick(frm.Button1, Qt::LeftButton);
  QVERIFY2(!answer->Done(), qPrintable(seen->text));
  answer.reset();

  const vemora::MapSurface* s = frm.Image->Surface();
  QCOMPARE(s->Pixel(200, 200), kMapColour);  // lines gone, the map drawn afresh
  QCOMPARE(s->Pixel(1000, 200), kWhite);
  QCOMPARE(s->Position(), (vemora::PixelPos{0, 0}));
  QVERIFY(frm.Points().Empty());
  QCOMPARE(frm.ScrollBox1->horizontalScrollBar()->value(), 500);
  QCOMPARE(frm.ScrollBox1->verticalScrollBar()->value(), 400);
  QVERIFY(frm.CheckBox1->isChecked());

  // The path goes on from the new surface's top-left pixel: the first press
  // after Clean draws, since the path was started before.
  QCOMPARE(PressAt(frm, {1500, 1500}, Answer::kYes),
           QStringLiteral("You clicked at: 0.0 0.0 - Add to Point List?"));
  s = frm.Image->Surface();
  // From (0, 0) to (1500, 1500) each step moves one pixel right and one down, so the line covers
  // (0, 0) to (1499, 1499) and leaves the end pixel white.
  for (int i = 0; i < 1500; ++i) QCOMPARE(s->Pixel(i, i), kBlack);
  QCOMPARE(s->Pixel(1500, 1500), kWhite);
  QCOMPARE(frm.Points().Lines(), std::vector<std::string>{"0.0 0.0"});
}

void CleanTest::drawingFailureLeavesNewWhiteSurface() {
  QVERIFY(vemora::test::WriteMap(run_->File("Map.png"), 1000, 800, kMapColour));
  TfrmMain frm;
  frm.DoCreate();
  Show(frm);
  const vemora::MapSurface* old_surface = frm.Image->Surface();
  QVERIFY(old_surface);
  frm.CheckBox1->setChecked(true);
  PressAt(frm, {100, 100}, Answer::kYes);
  PressAt(frm, {200, 100}, Answer::kYes);

  // A palette picture whose pixels use an entry the palette lacks: it loads,
  // but cannot be drawn.
  namespace pw = vemora::pngwrite;
  pw::Header h;
  h.width = 4;
  h.height = 4;
  h.bit_depth = 8;
  h.colour_type = 3;
  pw::Extras extras;
  // Three bytes make a single red entry, so 0 is the one valid index.
  extras.plte = {255, 0, 0};
  // Four rows of four one-byte indices; the 5 in the second column is the one without an entry.
  const std::vector<pw::Bytes> rows(4, pw::Bytes{0, 5, 0, 0});
  QVERIFY(pw::WriteFile(run_->File("Map.png").toStdString(), pw::Encode(h, rows, extras)));

  auto seen = std::make_shared<ErrorBoxSeen>();
  auto answer = ExpectErrorBox(seen, &frm);
  QTest::mouseClick(frm.Button1, Qt::LeftButton);
  QVERIFY(answer->Done());
  QCOMPARE(seen->text, QStringLiteral("There is no such palette entry."));

  // The surface was replaced before drawing failed: white, no map, no lines,
  // the pen back at the corner; the list is untouched.
  const vemora::MapSurface* s = frm.Image->Surface();
  QVERIFY(s);
  // Index 0 is valid and red, so white here shows that not even the good pixels before the bad one
  // were left on the surface.
  QCOMPARE(s->Pixel(0, 0), kWhite);
  // This pixel lay on the old line from (100, 100) to (200, 100).
  QCOMPARE(s->Pixel(150, 100), kWhite);
  QCOMPARE(s->Position(), (vemora::PixelPos{0, 0}));
  // Both points survive, so the list may be emptied only after the map has been drawn.
  QCOMPARE(frm.Points().Lines().size(), std::size_t{2});
  QCOMPARE(frm.Image->size(), QSize(3000, 3000));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(CleanTest)
#include "test_clean.moc"
