// Point picking through the real confirmation box, path drawing seen in the
// surface's pixels, and saving through the real save dialog.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "core/map_surface.h"
#include "placement.h"
#include "window_test_support.h"

using vemora::PixelPos;
using vemora::Rgb;
using vemora::app::AppTitle;
using vemora::app::ConfirmBox;
using vemora::app::MonitorOf;
using vemora::PathStarted;
using vemora::app::SaveFileDialog;
using vemora::app::TfrmMain;
using vemora::test::Answer;
using vemora::test::MoveOver;
using vemora::test::OnNextModal;
using vemora::test::PixelInWindow;
using vemora::test::PressAt;

// QTest keeps table cells as metatypes, so the button column of everyButtonAsksAlike_data() needs
// Qt::MouseButton declared as one.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// Gives the picture its 3000 x 3000 surface before the window is shown, so the scrolled area is
// laid out around the full map from the start. On that map pixel (1500, 1500) is 0.0 0.0 and one
// pixel is two world units, with y growing upwards: pixel (1501, 1499) reads 2.0 2.0.
void ShowWithSurface(TfrmMain& frm) {
  frm.Image->SetSurface(vemora::MapSurface::Create(3000, 3000));
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
}

// Answers every confirmation box with Yes while it lives, counting them.
class YesToEveryBox {
 public:
  // The press under test does not return until its box is answered, so the answer has to come from
  // a timer that runs inside the box's own event loop.
  YesToEveryBox() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<ConfirmBox*>(QApplication::activeModalWidget());
      // A box may still be the active modal widget at the next tick, so one that was already
      // answered is passed over and counted once.
      if (box && box->isVisible() && box != last_) {
        last_ = box;
        ++count_;
        box->YesButton()->click();
      }
    });
    timer_.start();
  }
  int Count() const { return count_; }

 private:
  QTimer timer_;
  // A QPointer turns null when its box is destroyed, so a second box created at the same address
  // is still seen as a new one.
  QPointer<ConfirmBox> last_;
  int count_ = 0;
};

// Returns a marker text when the file cannot be opened. An empty result therefore means a file
// that exists without any bytes, which saveEmptyListCutsFileToNothing() relies on.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Cuts an existing file before writing. The file is closed on return, so its contents are in place
// before a dialog opens.
bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Brings the save dialog to where a user types a name: its window active,
// the name field holding the focus and the folder listed. Typing into a field
// without the focus leaves the row the dialog selected for the pre-filled
// name, and the dialog would then return that name rather than the typed one.
void ReadyToType(QFileDialog* dialog, QLineEdit* edit) {
  dialog->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(dialog, 5000));
  if (!edit->hasFocus()) QTest::mouseClick(edit, Qt::LeftButton);  // as a user clicks into it
  QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 5000);
  auto* model = dialog->findChild<QFileSystemModel*>();
  QVERIFY(model);
  const QDir folder = dialog->directory();
  // Listed are the files that match the type filter, and the pre-filled name
  // when it exists, as the dialog asked for it by name (the test folders
  // hold no folders).
  const QStringList filter = model->nameFilterDisables() ? QStringList() : model->nameFilters();
  // An empty filter list matches every file. When nameFilterDisables() is set, files of another
  // type stay listed but greyed out, so they count as rows too.
  QStringList listed = folder.entryList(filter, QDir::Files);
  // With route.csv and route.txt in the folder, a *.txt filter and route.csv pre-filled, the
  // filter finds one file and the pre-filled name adds the second, so two rows are awaited.
  if (folder.exists(edit->text()) && !listed.contains(edit->text())) listed.append(edit->text());
  const int entries = static_cast<int>(listed.size());
  // The model reads the folder on another thread, so its rows have to be waited for.
  QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(model->index(folder.absolutePath())), entries, 5000);
}

// Types `name` into the save dialog's name field and presses its Save button.
void TypeAndSave(QFileDialog* dialog, const QString& name) {
  // Qt's own file dialog gives its name field this object name, so the lookup needs the non-native
  // dialog that saveDialogAsDesigned() checks for.
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(edit);
  ReadyToType(dialog, edit);
  // A failed QVERIFY in ReadyToType() returns from that helper alone, so the failure has to be
  // asked for here or the typing would go on regardless.
  if (QTest::currentTestFailed()) return;
  edit->selectAll();
  QTest::keyClicks(edit, name);
  QPushButton* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
  QVERIFY(save && save->isEnabled());
  save->click();
}

}  // namespace

// QTest calls init() before and cleanup() after each test, and does so for each row where a slot
// of the same name ending in _data fills a table. run_ is renewed every time, while the one
// watchdog_ spans them all.
class PointsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { run_ = std::make_unique<vemora::test::FreshRun>(); }
  void cleanup() {
    run_.reset();
    QVERIFY2(!watchdog_.Fired(), "a modal box was left open");
  }

  // Point picking
  void confirmBoxAsDesigned();
  void confirmBoxPlacement_data();
  void confirmBoxPlacement();
  void answers_data();
  void answers();
  void everyButtonAsksAlike_data();
  void everyButtonAsksAlike();
  void sideButtonsAskNothing();
  void doubleClickAsksTwice();
  void pressOverUnbuiltPicture();

  // Path drawing
  void pathEdgeCases();
  void lineRepaintsTheVisiblePart();
  void drawLinesCheckedOnlyLater();
  void firstDrawingPressWithoutSurfaceMakesWhiteSquare();

  // Saving
  void saveDialogAsDesigned();
  void saveTypedNameForcesTxtAndReplaces();
  void saveEmptyListCutsFileToNothing();
  void failedSaveShowsErrorAndKeepsName();

 private:
  vemora::test::ModalWatchdog watchdog_;
  std::unique_ptr<vemora::test::FreshRun> run_;
};

// ---------------------------------------------------------------- picking

void PointsTest::confirmBoxAsDesigned() {
  TfrmMain frm;
  ShowWithSurface(frm);
  const QPoint at = PixelInWindow(frm, {1500, 1500});
  // The move puts the pointer's world position into the application title, and the box opened
  // below has to carry that same title.
  MoveOver(&frm, at);
  QCOMPARE(AppTitle(), QStringLiteral("Vemora - [0.0 0.0]"));

  // The handler notes what it sees and the checks come later: a failed check inside the lambda
  // would return from it before No is clicked and leave the box open. The icon, the button count
  // and the flags start at values that the checks reject.
  struct Seen {
    QString title, text, yes, no;
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttons = 0;
    bool yes_left = false, equal_width = false, yes_default = false, yes_focused = false;
    bool fixed_size = false, no_min_max = false, app_modal = false, window_blocked = false;
    QPoint pos, expected_pos;
  } seen;
  // Set up before the press, since the press opens the box and does not return until it is closed.
  auto answer = OnNextModal<ConfirmBox>([&](ConfirmBox* box) {
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    seen.yes = box->YesButton()->text();
    seen.no = box->NoButton()->text();
    const QRect yes = box->YesButton()->geometry(), no = box->NoButton()->geometry();
    seen.yes_left = yes.right() < no.left() && yes.top() == no.top();
    seen.equal_width = yes.width() == no.width();
    seen.yes_default = box->defaultButton() == box->YesButton();
    seen.yes_focused = box->focusWidget() == box->YesButton();
    seen.fixed_size = box->minimumSize() == box->maximumSize();
    const Qt::WindowFlags flags = box->windowFlags();
    seen.no_min_max = !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    seen.app_modal = box->windowModality() == Qt::ApplicationModal;
    seen.window_blocked = !frm.isEnabled() || QApplication::activeModalWidget() == box;
    seen.pos = box->pos();
    seen.expected_pos = vemora::app::ConfirmBoxTopLeft(MonitorOf(&frm), box->size());
    box->NoButton()->click();
  });
  // The press goes to the native window rather than to the picture, so Qt itself finds the control
  // under the point, as with a real mouse.
  QTest::mousePress(frm.windowHandle(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(frm.windowHandle(), Qt::LeftButton, {}, at);
  QVERIFY(answer->Done());

  QCOMPARE(seen.title, QStringLiteral("Vemora - [0.0 0.0]"));
  QCOMPARE(seen.text, QStringLiteral("You clicked at: 0.0 0.0 - Add to Point List?"));
  QCOMPARE(seen.icon, QMessageBox::NoIcon);
  QCOMPARE(seen.buttons, 2);
  QCOMPARE(seen.yes, QStringLiteral("&Yes"));
  QCOMPARE(seen.no, QStringLiteral("&No"));
  QVERIFY(seen.yes_left);
  QVERIFY(seen.equal_width);
  QVERIFY(seen.yes_default);
  QVERIFY(seen.yes_focused);
  QVERIFY(seen.fixed_size);
  QVERIFY(seen.no_min_max);
  QVERIFY(seen.app_modal);
  QVERIFY(seen.window_blocked);
  QCOMPARE(seen.pos, seen.expected_pos);
  QVERIFY(frm.Points().Empty());
}

void PointsTest::confirmBoxPlacement_data() {
  // The rule itself is checked in the core's tests; here only the QRect and
  // QSize conversion.
  QTest::addColumn<QRect>("monitor");
  QTest::addColumn<QSize>("box");
  QTest::addColumn<QPoint>("topLeft");
  // Centred on the monitor: 1920 + (1280 - 300) / 2 = 2410 across and (1024 - 100) / 2 = 462 down.
  QTest::newRow("second monitor") << QRect(1920, 0, 1280, 1024) << QSize(300, 100)
                                  << QPoint(2410, 462);
}

void PointsTest::confirmBoxPlacement() {
  QFETCH(QRect, monitor);
  QFETCH(QSize, box);
  QFETCH(QPoint, topLeft);
  QCOMPARE(vemora::app::ConfirmBoxTopLeft(monitor, box), topLeft);
}

void PointsTest::answers_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("appended");
  QTest::newRow("click Yes") << "click Yes" << true;
  QTest::newRow("click No") << "click No" << false;
  QTest::newRow("key Y") << "Y" << true;
  QTest::newRow("key y") << "y" << true;
  QTest::newRow("key N") << "N" << false;
  QTest::newRow("key n") << "n" << false;
  // Yes holds the focus when the box opens, so both Enter and Space press it.
  QTest::newRow("Enter") << "Enter" << true;
  QTest::newRow("Space") << "Space" << true;
  QTest::newRow("Esc") << "Esc" << false;
  // Tab moves the focus from Yes to No, and Enter then presses the focused button rather than the
  // default the box opened with.
  QTest::newRow("Tab then Enter") << "Tab Enter" << false;
  QTest::newRow("closed from the title bar") << "close" << false;
}

void PointsTest::answers() {
  QFETCH(QString, action);
  QFETCH(bool, appended);
  TfrmMain frm;
  ShowWithSurface(frm);
  frm.CheckBox1->setChecked(true);
  PressAt(frm, {100, 100}, Answer::kYes);  // places the pen
  QCOMPARE(frm.Points().Lines().size(), std::size_t{1});

  const QPoint at = PixelInWindow(frm, {200, 100});
  auto answer = OnNextModal<ConfirmBox>([&](ConfirmBox* box) {
    QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
    if (action == "click Yes") box->YesButton()->click();
    else if (action == "click No") box->NoButton()->click();
    else if (action == "Y") QTest::keyClick(focus, Qt::Key_Y, Qt::ShiftModifier);
    else if (action == "y") QTest::keyClick(focus, 'y');
    else if (action == "N") QTest::keyClick(focus, Qt::Key_N, Qt::ShiftModifier);
    else if (action == "n") QTest::keyClick(focus, 'n');
    else if (action == "Enter") QTest::keyClick(focus, Qt::Key_Return);
    else if (action == "Space") QTest::keyClick(focus, Qt::Key_Space);
    else if (action == "Esc") QTest::keyClick(focus, Qt::Key_Escape);
    else if (action == "Tab Enter") {
      QTest::keyClick(focus, Qt::Key_Tab);
      // The focus is asked for again, because the variable still points to the widget that had it
      // before Tab.
      QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    } else if (action == "close") box->close();
  });
  QTest::mousePress(frm.windowHandle(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(frm.windowHandle(), Qt::LeftButton, {}, at);
  QVERIFY(answer->Done());

  // Pixel (100, 100) gives (100 - 1500) * 2 = -2800 and (1500 - 100) * 2 = 2800; pixel (200, 100)
  // differs in x alone, at -2600.
  std::vector<std::string> expected = {"-2800.0 2800.0"};
  if (appended) expected.push_back("-2600.0 2800.0");
  QCOMPARE(frm.Points().Lines(), expected);
  // Path drawing runs whatever the answer.
  QCOMPARE(frm.Image->Surface()->Pixel(150, 100), kBlack);
  QCOMPARE(frm.Image->Position(), (PixelPos{200, 100}));
}

void PointsTest::everyButtonAsksAlike_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::newRow("left") << Qt::LeftButton;
  QTest::newRow("right") << Qt::RightButton;
  QTest::newRow("middle") << Qt::MiddleButton;
}

// PressAt() hands back the question it answered, so each press checks wording and coordinates
// together: x 2000 gives (2000 - 1500) * 2 = 1000.0.
void PointsTest::everyButtonAsksAlike() {
  QFETCH(Qt::MouseButton, button);
  TfrmMain frm;
  ShowWithSurface(frm);
  frm.CheckBox1->setChecked(true);
  QCOMPARE(PressAt(frm, {2000, 500}, Answer::kYes, button),
           QStringLiteral("You clicked at: 1000.0 2000.0 - Add to Point List?"));
  QCOMPARE(PressAt(frm, {2010, 500}, Answer::kYes, button),
           QStringLiteral("You clicked at: 1020.0 2000.0 - Add to Point List?"));
  QCOMPARE(frm.Points().Lines(), (std::vector<std::string>{"1000.0 2000.0", "1020.0 2000.0"}));
  QCOMPARE(frm.Image->Surface()->Pixel(2000, 500), kBlack);
  QCOMPARE(frm.Image->Surface()->Pixel(2010, 500), kWhite);
}

// An empty string from PressAt() means that no question came up. These presses must not place the
// pen either, although "Draw Lines" is checked.
void PointsTest::sideButtonsAskNothing() {
  TfrmMain frm;
  ShowWithSurface(frm);
  frm.CheckBox1->setChecked(true);
  for (Qt::MouseButton button : {Qt::BackButton, Qt::ForwardButton}) {
    QCOMPARE(PressAt(frm, {700, 300}, Answer::kYes, button), QString());
  }
  QVERIFY(frm.Points().Empty());
  QVERIFY(!PathStarted);
}

void PointsTest::doubleClickAsksTwice() {
  TfrmMain frm;
  ShowWithSurface(frm);
  // Two boxes open within the single mouseDClick() call, so a handler for just the next box, as
  // OnNextModal() gives, would not be enough.
  YesToEveryBox yes;
  QList<bool> marks;
  connect(frm.Image, &vemora::app::MapImage::MouseDown, this,
          [&](Qt::MouseButton, vemora::app::ShiftState shift, int, int) {
            marks.append(shift.double_click);
          });
  const QPoint at = PixelInWindow(frm, {1499, 1501});
  // mouseDClick() sends a plain press and release and then a second press marked as a double
  // click, so MouseDown is emitted twice.
  QTest::mouseDClick(frm.windowHandle(), Qt::LeftButton, {}, at);
  QCOMPARE(yes.Count(), 2);
  QCOMPARE(marks, (QList<bool>{false, true}));  // the second press carries the mark
  QCOMPARE(frm.Points().Lines(), (std::vector<std::string>{"-2.0 -2.0", "-2.0 -2.0"}));
}

void PointsTest::pressOverUnbuiltPicture() {
  TfrmMain frm;
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
  // Beside the 105 x 105 picture control: no question.
  auto answer = OnNextModal<ConfirmBox>([](ConfirmBox* box) { box->YesButton()->click(); });
  const QPoint beside = frm.ScrollBox1->viewport()->mapTo(&frm, QPoint(300, 200));
  QTest::mousePress(frm.windowHandle(), Qt::LeftButton, {}, beside);
  QTest::mouseRelease(frm.windowHandle(), Qt::LeftButton, {}, beside);
  QVERIFY(!answer->Done());
  // This handler is still waiting for a box, and it must not be the one to answer the question
  // that the next PressAt() brings up.
  answer.reset();

  // This is the control's last pixel both ways. Its world position is reckoned as on the full map,
  // (104 - 1500) * 2 = -2792, though the picture is 105 pixels wide.
  QCOMPARE(PressAt(frm, {104, 104}, Answer::kYes),
           QStringLiteral("You clicked at: -2792.0 2792.0 - Add to Point List?"));
  QCOMPARE(frm.Points().Lines(), std::vector<std::string>{"-2792.0 2792.0"});
  QVERIFY(frm.Image->Surface() == nullptr);  // "Draw Lines" clear: no surface made
}

// ---------------------------------------------------------------- path

void PointsTest::pathEdgeCases() {
  TfrmMain frm;
  ShowWithSurface(frm);
  // Kept for the whole test: the comparison near the end shows that the lines were drawn on this
  // surface and not on a replacement.
  const vemora::MapSurface* s = frm.Image->Surface();
  frm.CheckBox1->setChecked(true);

  // 1. The first drawing press only places the pen.
  PressAt(frm, {100, 200}, Answer::kYes);
  QVERIFY(PathStarted);
  QCOMPARE(s->Position(), (PixelPos{100, 200}));
  QCOMPARE(s->Pixel(100, 200), kWhite);
  QCOMPARE(s->Pixel(0, 0), kWhite);

  // 2. A line from the pen, end pixel excluded (the right button draws alike).
  PressAt(frm, {300, 200}, Answer::kNo, Qt::RightButton);
  // Pixels 100 to 299 are black. The checks that follow take the end pixel, the pixel before the
  // start and the rows above and below, so the line is one pixel thick.
  for (int x = 100; x < 300; ++x) QCOMPARE(s->Pixel(x, 200), kBlack);
  QCOMPARE(s->Pixel(300, 200), kWhite);
  QCOMPARE(s->Pixel(99, 200), kWhite);
  QCOMPARE(s->Pixel(200, 199), kWhite);
  QCOMPARE(s->Pixel(200, 201), kWhite);

  // 3. The same pixel again paints nothing.
  PressAt(frm, {300, 200}, Answer::kClose);
  QCOMPARE(s->Pixel(300, 200), kWhite);

  // 4. The corner is painted by the next segment (the middle button alike).
  PressAt(frm, {300, 400}, Answer::kYes, Qt::MiddleButton);
  // The range starts at 200, so it takes in the corner (300, 200) that the earlier line had left
  // white.
  for (int y = 200; y < 400; ++y) QCOMPARE(s->Pixel(300, y), kBlack);
  QCOMPARE(s->Pixel(300, 400), kWhite);

  // 5. An unchecked press leaves the pen where it was.
  frm.CheckBox1->setChecked(false);
  PressAt(frm, {50, 50}, Answer::kNo);
  QCOMPARE(s->Pixel(50, 50), kWhite);
  QCOMPARE(s->Position(), (PixelPos{300, 400}));
  frm.CheckBox1->setChecked(true);
  PressAt(frm, {600, 400}, Answer::kYes);
  for (int x = 300; x < 600; ++x) QCOMPARE(s->Pixel(x, 400), kBlack);
  QCOMPARE(s->Pixel(600, 400), kWhite);
  QCOMPARE(s->Position(), (PixelPos{600, 400}));

  QCOMPARE(frm.Image->Surface(), s);
  // Three of the six presses were answered with Yes, and those alone are listed: (100, 200), (300,
  // 400) and (600, 400). The drawing did not depend on the answer.
  QCOMPARE(frm.Points().Lines(),
           (std::vector<std::string>{"-2800.0 2600.0", "-2400.0 2200.0", "-1800.0 2200.0"}));
}

void PointsTest::lineRepaintsTheVisiblePart() {
  TfrmMain frm;
  ShowWithSurface(frm);
  frm.CheckBox1->setChecked(true);
  PressAt(frm, {10, 20}, Answer::kNo);
  // Paints still pending from showing the window are delivered now, so that they are not taken for
  // the repaint caused by the line.
  QApplication::processEvents();

  // Watch what the picture control paints from now on.
  struct PaintWatch : QObject {
    // Summed up over the paint events, as one repaint may reach the control in several pieces.
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } watch;
  frm.Image->installEventFilter(&watch);

  PressAt(frm, {40, 20}, Answer::kNo);
  const QRect visible = frm.Image->visibleRegion().boundingRect();
  QTRY_VERIFY_WITH_TIMEOUT(watch.painted.boundingRect().contains(visible), 5000);
  QVERIFY(visible.width() < 3000 && visible.height() < 3000);  // only the visible part

  // And what it paints is the surface: the new line shows black.
  const QImage shown = frm.Image->grab(QRect(0, 15, 50, 10)).toImage();
  // The grabbed strip starts at y 15, so its row 5 is y 20, the row of the line. Columns 10 to 39
  // are black, the end pixel 40 stays white, and row 4 is the untouched row above.
  QCOMPARE(shown.pixelColor(10, 5), QColor(Qt::black));
  QCOMPARE(shown.pixelColor(39, 5), QColor(Qt::black));
  QCOMPARE(shown.pixelColor(40, 5), QColor(Qt::white));
  QCOMPARE(shown.pixelColor(25, 4), QColor(Qt::white));
  frm.Image->removeEventFilter(&watch);
}

// Presses made while "Draw Lines" is clear must not place the pen, so the first press after
// checking it starts the path, whatever was clicked before.
void PointsTest::drawLinesCheckedOnlyLater() {
  TfrmMain frm;
  ShowWithSurface(frm);
  PressAt(frm, {10, 10}, Answer::kYes);
  PressAt(frm, {400, 300}, Answer::kNo);
  QVERIFY(!PathStarted);
  frm.CheckBox1->setChecked(true);
  PressAt(frm, {500, 500}, Answer::kNo);
  QVERIFY(PathStarted);
  const vemora::MapSurface* s = frm.Image->Surface();
  QCOMPARE(s->Position(), (PixelPos{500, 500}));
  // These samples lie on the diagonal through (0, 0), (10, 10) and (500, 500), so they would catch
  // a line from the origin or from the first press.
  for (int i = 0; i <= 500; i += 50) QCOMPARE(s->Pixel(i, i), kWhite);
  // Halfway between (400, 300) and (500, 500), where a line from the second press would pass.
  QCOMPARE(s->Pixel(450, 400), kWhite);
}

// With "Draw Lines" checked, a press on a picture without a surface has to make one of the
// control's own size, 105 x 105, for the pen to be placed on.
void PointsTest::firstDrawingPressWithoutSurfaceMakesWhiteSquare() {
  TfrmMain frm;
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
  frm.CheckBox1->setChecked(true);

  PressAt(frm, {50, 50}, Answer::kNo);
  const vemora::MapSurface* s = frm.Image->Surface();
  QVERIFY(s);
  QCOMPARE(QSize(s->Width(), s->Height()), QSize(105, 105));
  QCOMPARE(frm.Image->size(), QSize(105, 105));
  QCOMPARE(s->Position(), (PixelPos{50, 50}));
  QCOMPARE(s->Pixel(50, 50), kWhite);
  QCOMPARE(frm.Image->grab().toImage().pixelColor(104, 104), QColor(Qt::white));

  PressAt(frm, {104, 50}, Answer::kNo);
  QCOMPARE(frm.Image->Surface(), s);
  for (int x = 50; x < 104; ++x) QCOMPARE(s->Pixel(x, 50), kBlack);
  QCOMPARE(s->Pixel(104, 50), kWhite);
  QCOMPARE(s->Pixel(49, 50), kWhite);
}

// ---------------------------------------------------------------- saving

void PointsTest::saveDialogAsDesigned() {
  TfrmMain frm;
  ShowWithSurface(frm);
  struct Seen {
    QString name;
    bool save_mode = false, qt_dialog = false, no_overwrite_question = false, app_modal = false;
    QStringList filters;
    QString selected_filter, suffix, typed;
    QPoint pos, expected_pos;
  } seen;
  auto answer = OnNextModal<QFileDialog>([&](QFileDialog* d) {
    seen.name = d->objectName();
    seen.save_mode = d->acceptMode() == QFileDialog::AcceptSave;
    seen.qt_dialog = d->testOption(QFileDialog::DontUseNativeDialog);
    seen.no_overwrite_question = d->testOption(QFileDialog::DontConfirmOverwrite);
    seen.app_modal = d->windowModality() == Qt::ApplicationModal;
    seen.filters = d->nameFilters();
    seen.selected_filter = d->selectedNameFilter();
    // The dialog adds no extension of its own, so it returns the name as typed and the .txt has to
    // be put on after it closes.
    seen.suffix = d->defaultSuffix();
    seen.typed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    seen.pos = d->pos();
    seen.expected_pos = vemora::app::SaveDialogTopLeft(MonitorOf(&frm), d->size());
    d->reject();  // Cancel
  });
  QTest::mouseClick(frm.Button2, Qt::LeftButton);
  QVERIFY(answer->Done());
  QCOMPARE(seen.name, QStringLiteral("SaveDialog1"));
  QVERIFY(seen.save_mode);
  QVERIFY(seen.qt_dialog);
  QVERIFY(seen.no_overwrite_question);
  QVERIFY(seen.app_modal);
  QCOMPARE(seen.filters, QStringList{QStringLiteral("TXT-File (*.txt)")});
  QCOMPARE(seen.selected_filter, QStringLiteral("TXT-File (*.txt)"));
  QVERIFY(seen.suffix.isEmpty());
  QVERIFY(seen.typed.isEmpty());
  QCOMPARE(seen.pos, seen.expected_pos);

  // Cancel: nothing written, nothing shown, the name unchanged.
  QVERIFY(QDir(run_->Path()).entryList(QDir::Files).isEmpty());
  QVERIFY(frm.SaveDialog1().FileName.isEmpty());

  // Halfway across the free space but a third of the way down it: 1024 + (1280 - 600) / 2 = 1364
  // and (1024 - 400) / 3 = 208.
  QCOMPARE(vemora::app::SaveDialogTopLeft(QRect(1024, 0, 1280, 1024), QSize(600, 400)),
           QPoint(1364, 208));
}

void PointsTest::saveTypedNameForcesTxtAndReplaces() {
  TfrmMain frm;
  ShowWithSurface(frm);
  PressAt(frm, {500, 750}, Answer::kYes);    // (-2000, 1500)
  PressAt(frm, {1800, 1625}, Answer::kYes);  // (600, -250)
  QVERIFY(WriteAll(run_->File("route.csv"), "keep me"));
  // Longer than the 30 bytes to be written, so old text would be left at the end if the file were
  // not cut first.
  QVERIFY(WriteAll(run_->File("route.txt"), "an older list, longer than the new one......"));

  auto answer = OnNextModal<QFileDialog>([](QFileDialog* d) { TypeAndSave(d, "route.csv"); });
  QTest::mouseClick(frm.Button2, Qt::LeftButton);
  QVERIFY(answer->Done());
  const QByteArray expected("-2000.0 1500.0\r\n600.0 -250.0\r\n");
  // The first line takes 16 bytes and the second 14, each with its own carriage return and line
  // feed.
  QCOMPARE(expected.size(), 30);
  QCOMPARE(ReadAll(run_->File("route.txt")), expected);
  QCOMPARE(ReadAll(run_->File("route.csv")), QByteArray("keep me"));
  // The remembered name is the one typed; the forced extension shows in the file written, not in
  // FileName.
  QCOMPARE(frm.SaveDialog1().FileName, run_->File("route.csv"));

  // Cancel keeps the name, and the next dialog is pre-filled with it.
  for (int i = 0; i < 2; ++i) {
    QString typed, folder;
    answer = OnNextModal<QFileDialog>([&](QFileDialog* d) {
      typed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      // Symbolic links are resolved first, since one folder can be reached by differing paths and
      // the comparison below is of text.
      folder = QDir(d->directory()).canonicalPath();
      QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::mouseClick(frm.Button2, Qt::LeftButton);
    QVERIFY(answer->Done());
    QCOMPARE(typed, QStringLiteral("route.csv"));
    QCOMPARE(folder, run_->Path());
    QCOMPARE(frm.SaveDialog1().FileName, run_->File("route.csv"));
  }
  QCOMPARE(ReadAll(run_->File("route.txt")), expected);

  // More points, then a save under an upper-case extension: all points, .txt.
  PressAt(frm, {1500, 1500}, Answer::kYes);
  answer = OnNextModal<QFileDialog>([](QFileDialog* d) { TypeAndSave(d, "route.TXT"); });
  QTest::mouseClick(frm.Button2, Qt::LeftButton);
  QVERIFY(answer->Done());
  QCOMPARE(ReadAll(run_->File("route.txt")), expected + "0.0 0.0\r\n");
  // This needs a file system that tells upper from lower case; elsewhere route.TXT and route.txt
  // are the same file.
  QVERIFY(!QFile::exists(run_->File("route.TXT")));
  QCOMPARE(frm.SaveDialog1().FileName, run_->File("route.TXT"));
  QCOMPARE(frm.Points().Lines().size(), std::size_t{3});  // saving leaves the list alone
}

// A list without points still writes its file: "empty" is typed, empty.txt is opened for it and
// its three old bytes go.
void PointsTest::saveEmptyListCutsFileToNothing() {
  TfrmMain frm;
  ShowWithSurface(frm);
  QVERIFY(WriteAll(run_->File("empty.txt"), "old"));
  auto answer = OnNextModal<QFileDialog>([](QFileDialog* d) { TypeAndSave(d, "empty"); });
  QTest::mouseClick(frm.Button2, Qt::LeftButton);
  QVERIFY(answer->Done());
  QVERIFY(QFile::exists(run_->File("empty.txt")));
  QCOMPARE(ReadAll(run_->File("empty.txt")), QByteArray());
}

void PointsTest::failedSaveShowsErrorAndKeepsName() {
  TfrmMain frm;
  ShowWithSurface(frm);
  PressAt(frm, {1500, 1500}, Answer::kYes);
  // The pointer moves on to a neighbouring pixel, so that the error box's title can be seen to
  // follow the latest readout and not the clicked point.
  MoveOver(&frm, PixelInWindow(frm, {1501, 1499}));
  QCOMPARE(AppTitle(), QStringLiteral("Vemora - [2.0 2.0]"));

  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Held outside the dialog's handler, because the error box opens after that handler has returned
  // and a local object would be gone by then.
  auto error_box = std::unique_ptr<vemora::test::ModalAnswer>();
  auto answer = OnNextModal<QFileDialog>([&](QFileDialog* d) {
    // Armed only now, so that it waits for the box that follows the dialog.
    error_box = OnNextModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->button(QMessageBox::Ok)->click();
    });
    TypeAndSave(d, "missing/route");
  });
  QTest::mouseClick(frm.Button2, Qt::LeftButton);
  QVERIFY(answer->Done());
  QVERIFY(error_box && error_box->Done());
  QCOMPARE(title, QStringLiteral("Vemora - [2.0 2.0]"));
  QCOMPARE(text, QStringLiteral("Cannot create file \"%1/missing/route.txt\". No such file or "
                                "directory.")
                     .arg(run_->Path()));
  QCOMPARE(icon, QMessageBox::Critical);
  // The message names the file that was tried, with its .txt, while FileName keeps the typed name
  // even though the save failed.
  QCOMPARE(frm.SaveDialog1().FileName, run_->File("missing/route"));
  QCOMPARE(frm.Points().Lines(), std::vector<std::string>{"0.0 0.0"});

  // A later save under another name works.
  answer = OnNextModal<QFileDialog>([](QFileDialog* d) { TypeAndSave(d, "route"); });
  QTest::mouseClick(frm.Button2, Qt::LeftButton);
  QVERIFY(answer->Done());
  QCOMPARE(ReadAll(run_->File("route.txt")), QByteArray("0.0 0.0\r\n"));
}

// Supplies the main() that creates the application object and runs the tests. The generated moc
// code is included after it because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(PointsTest)
#include "test_points.moc"
