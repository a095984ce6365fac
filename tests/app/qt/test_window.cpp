// The main window as laid out: controls, geometry, fonts, focus, placement,
// resizing and the pointer readout through real pointer moves.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QtTest>

#include "core/map_surface.h"
#include "core/world.h"
#include "placement.h"
#include "window_test_support.h"

using vemora::app::AppTitle;
using vemora::app::TfrmMain;

using vemora::test::MoveOver;

// init() and cleanup() put a new FreshRun around each test and each data row, while the one
// watchdog_ lives through them all and fails the test in cleanup() when it has fired.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { run_ = std::make_unique<vemora::test::FreshRun>(); }
  void cleanup() {
    run_.reset();
    QVERIFY2(!watchdog_.Fired(), "a modal box was left open");
  }

  void controlsAsLaidOut_data();
  void controlsAsLaidOut();
  void windowAtStart();
  void captionsFitTheirControls();
  void focusStartsOnCleanAndTabCyclesInDesignedOrder();
  void resizingKeepsToolbarAndFillsTheRest();
  void scrollBarsOnlyWithTheSurface();
  void placementFormula_data();
  void placementFormula();
  void placedCentredOnThePrimaryScreen();
  void readoutFollowsPointerOverTheMap_data();
  void readoutFollowsPointerOverTheMap();
  void readoutIgnoresMovesOffTheMap();
  void readoutOverTheUnbuiltPicture();
  void unchangedReadoutChangesNothing();
  void failuresReachTheErrorBox_data();
  void failuresReachTheErrorBox();

 private:
  void ShowWithSurface(TfrmMain& frm);
  vemora::test::ModalWatchdog watchdog_;
  std::unique_ptr<vemora::test::FreshRun> run_;
};

// The surface is set before the window is shown, so the scrolled area is laid out around the full
// map from the start. A failed wait returns from this helper alone and marks the running test as
// failed.
void WindowTest::ShowWithSurface(TfrmMain& frm) {
  frm.Image->SetSurface(vemora::MapSurface::Create(3000, 3000));
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
}

// Positions are relative to the parent. The tool bar's children stand edge to edge: Button1 ends
// at 75, ToolButton1 at 83, Button2 at 209, ToolButton2 at 217, CheckBox1 at 297 and ToolButton3
// at 305. The 29 rows of the tool bar and the 371 of the scroll box make up the window height of
// 400.
void WindowTest::controlsAsLaidOut_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");

  QTest::newRow("ToolBar1") << "ToolBar1" << "frmMain" << QRect(0, 0, 614, 29) << "";
  QTest::newRow("ScrollBox1") << "ScrollBox1" << "frmMain" << QRect(0, 29, 614, 371) << "";
  QTest::newRow("Button1") << "Button1" << "ToolBar1" << QRect(0, 2, 75, 23) << "Clean";
  QTest::newRow("ToolButton1") << "ToolButton1" << "ToolBar1" << QRect(75, 2, 8, 23) << "";
  QTest::newRow("Button2") << "Button2" << "ToolBar1" << QRect(83, 2, 126, 23)
                           << "Save Clicked Points";
  QTest::newRow("ToolButton2") << "ToolButton2" << "ToolBar1" << QRect(209, 2, 8, 23) << "";
  QTest::newRow("CheckBox1") << "CheckBox1" << "ToolBar1" << QRect(217, 2, 80, 23)
                             << "Draw Lines";
  QTest::newRow("ToolButton3") << "ToolButton3" << "ToolBar1" << QRect(297, 2, 8, 23) << "";
  QTest::newRow("Panel1") << "Panel1" << "ToolBar1" << QRect(305, 2, 296, 23) << "";
}

void WindowTest::controlsAsLaidOut() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);

  TfrmMain frm;
  auto* control = frm.findChild<QWidget*>(name);
  QVERIFY2(control, qPrintable(name));
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QCOMPARE(control->geometry(), geometry);
  // For a control that is no button, such as Panel1, the caption column is not read.
  if (auto* button = qobject_cast<QAbstractButton*>(control)) QCOMPARE(button->text(), caption);
}

void WindowTest::windowAtStart() {
  TfrmMain frm;
  QCOMPARE(frm.objectName(), QStringLiteral("frmMain"));
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora"));
  QCOMPARE(AppTitle(), QStringLiteral("Vemora"));
  QCOMPARE(frm.size(), QSize(614, 400));
  QVERIFY(!frm.CheckBox1->isChecked());
  QVERIFY(frm.Points().Empty());
  QVERIFY(frm.SaveDialog1().FileName.isEmpty());

  // The picture control: at the top-left of the scrolled area, as designed
  // until it has a surface, and showing none.
  QCOMPARE(frm.Image->objectName(), QStringLiteral("Image"));
  QCOMPARE(frm.Image->parentWidget(), frm.ScrollBox1->viewport());
  QCOMPARE(frm.Image->geometry(), QRect(0, 0, 105, 105));
  QVERIFY(frm.Image->Surface() == nullptr);
  // Without mouse tracking Qt sends moves only while a button is held, and the readout would not
  // follow a plain pointer move.
  QVERIFY(frm.Image->hasMouseTracking());

  QCOMPARE(frm.ScrollBox1->frameShadow(), QFrame::Sunken);
  // A resizable widget would be fitted to the viewport, but the picture has to keep its own size
  // for the map to be scrolled.
  QVERIFY(!frm.ScrollBox1->widgetResizable());
  QVERIFY(!frm.Panel1->text().isEmpty());
  QCOMPARE(frm.Panel1->alignment(), Qt::AlignCenter);
  QCOMPARE(frm.Panel1->frameShape(), QFrame::NoFrame);
}

void WindowTest::captionsFitTheirControls() {
  TfrmMain frm;
  // A size in pixels does not grow with the screen's DPI, which suits controls whose widths are
  // fixed in pixels.
  QCOMPARE(frm.font().pixelSize(), 11);
  const QFontMetrics fm(frm.font());
  for (QWidget* w : frm.findChildren<QWidget*>()) QCOMPARE(w->font(), frm.font());

  for (QPushButton* button : {frm.Button1, frm.Button2}) {
    // The text must leave 8 pixels to spare across and, in the next check, 4 down.
    QVERIFY2(fm.horizontalAdvance(button->text()) + 8 <= button->width(),
             qPrintable(button->text()));
    QVERIFY(fm.height() + 4 <= button->height());
  }
  // The check box's indicator takes up part of its width, so the style is asked how much is left
  // for the text.
  QStyleOptionButton option;
  option.initFrom(frm.CheckBox1);
  option.text = frm.CheckBox1->text();
  const QRect text_area =
      frm.CheckBox1->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, frm.CheckBox1);
  QVERIFY2(fm.horizontalAdvance(frm.CheckBox1->text()) <= text_area.width(),
           qPrintable(QStringLiteral("%1 > %2")
                          .arg(fm.horizontalAdvance(frm.CheckBox1->text()))
                          .arg(text_area.width())));
  QVERIFY(fm.horizontalAdvance(frm.Panel1->text()) <= frm.Panel1->width());
}

void WindowTest::focusStartsOnCleanAndTabCyclesInDesignedOrder() {
  TfrmMain frm;
  frm.show();
  // A window has to be active before a widget in it counts as the application's focus widget.
  QApplication::setActiveWindow(&frm);
  QVERIFY(QTest::qWaitForWindowActive(&frm, 5000));
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(frm.Button1),
                            5000);

  // The order is not the left-to-right one of the tool bar: after Button1 comes CheckBox1 and then
  // Button2. CheckBox1 is listed a second time to show that the cycle closes.
  const QList<QWidget*> expected = {frm.CheckBox1, frm.Button2, frm.Button1, frm.CheckBox1};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
  }
}

void WindowTest::resizingKeepsToolbarAndFillsTheRest() {
  TfrmMain frm;
  ShowWithSurface(frm);
  frm.resize(800, 500);
  QCOMPARE(frm.ToolBar1->geometry(), QRect(0, 0, 800, 29));
  // The tool bar keeps its 29 rows and the scroll box takes the rest: 500 - 29 = 471 here and 200
  // - 29 = 171 below.
  QCOMPARE(frm.ScrollBox1->geometry(), QRect(0, 29, 800, 471));
  QCOMPARE(frm.Image->pos(), QPoint(0, 0));
  frm.resize(300, 200);
  QCOMPARE(frm.ToolBar1->geometry(), QRect(0, 0, 300, 29));
  QCOMPARE(frm.ScrollBox1->geometry(), QRect(0, 29, 300, 171));
}

void WindowTest::scrollBarsOnlyWithTheSurface() {
  TfrmMain frm;
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
  QVERIFY(!frm.ScrollBox1->horizontalScrollBar()->isVisible());
  QVERIFY(!frm.ScrollBox1->verticalScrollBar()->isVisible());

  frm.Image->SetSurface(vemora::MapSurface::Create(3000, 3000));
  QCOMPARE(frm.Image->size(), QSize(3000, 3000));  // AutoSize
  QTRY_VERIFY_WITH_TIMEOUT(frm.ScrollBox1->horizontalScrollBar()->isVisible(), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(frm.ScrollBox1->verticalScrollBar()->isVisible(), 5000);
  // At its last position a bar brings the far edge of the map to the edge of the viewport, so its
  // range is the map's size less the viewport's.
  QCOMPARE(frm.ScrollBox1->horizontalScrollBar()->maximum(),
           3000 - frm.ScrollBox1->viewport()->width());
  QCOMPARE(frm.ScrollBox1->verticalScrollBar()->maximum(),
           3000 - frm.ScrollBox1->viewport()->height());

  // A picture without pixels keeps the control's size.
  frm.Image->SetSurface(nullptr);
  QCOMPARE(frm.Image->size(), QSize(3000, 3000));
}

void WindowTest::placementFormula_data() {
  // The rule itself is checked in the core's tests; here only that a QRect
  // off the origin reaches it and comes back whole.
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<QPoint>("topLeft");
  // The window goes 201 pixels in and 170 down from the screen's corner: 1920 + 201 = 2121 and 100
  // + 170 = 270. Plain halving of the space around a 614 x 400 window would give 205 and 184.
  QTest::newRow("screen not at the origin") << QRect(1920, 100, 1024, 768)
                                            << QPoint(2121, 270);
}

void WindowTest::placementFormula() {
  QFETCH(QRect, screen);
  QFETCH(QPoint, topLeft);
  QCOMPARE(vemora::app::MainWindowTopLeft(screen), topLeft);
}

void WindowTest::placedCentredOnThePrimaryScreen() {
  TfrmMain frm;
  frm.PlaceOnPrimaryScreen();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The screen differs between machines, so the place is compared with the formula, which
  // placementFormula() checks against fixed numbers.
  QCOMPARE(frm.pos(), vemora::app::MainWindowTopLeft(screen));
  QCOMPARE(frm.size(), QSize(614, 400));  // moved, not resized
}

// World x is (pixel x - 1500) * 2 and world y is (1500 - pixel y) * 2. The last pixel, 2999,
// therefore gives 2998.0 across and -2998.0 down, while pixel 0 gives -3000.0 and 3000.0.
void WindowTest::readoutFollowsPointerOverTheMap_data() {
  QTest::addColumn<QPoint>("pixel");
  QTest::addColumn<QString>("readout");
  QTest::newRow("top-left") << QPoint(0, 0) << "Vemora - [-3000.0 3000.0]";
  QTest::newRow("bottom-right") << QPoint(2999, 2999) << "Vemora - [2998.0 -2998.0]";
  QTest::newRow("bottom-left") << QPoint(0, 2999) << "Vemora - [-3000.0 -2998.0]";
  QTest::newRow("top-right") << QPoint(2999, 0) << "Vemora - [2998.0 3000.0]";
  QTest::newRow("origin") << QPoint(1500, 1500) << "Vemora - [0.0 0.0]";
  QTest::newRow("up-right of origin") << QPoint(1501, 1499) << "Vemora - [2.0 2.0]";
  QTest::newRow("down-left of origin") << QPoint(1499, 1501) << "Vemora - [-2.0 -2.0]";
}

void WindowTest::readoutFollowsPointerOverTheMap() {
  QFETCH(QPoint, pixel);
  QFETCH(QString, readout);
  TfrmMain frm;
  ShowWithSurface(frm);

  // Scroll so the pixel is in view, a little in from the viewport's edge.
  QScrollBar* h = frm.ScrollBox1->horizontalScrollBar();
  QScrollBar* v = frm.ScrollBox1->verticalScrollBar();
  // The pixel ends up 37 columns in and 23 rows down where the map allows it: column 1500 scrolls
  // to 1463. Near the edges qBound() holds the value between 0 and the bar's maximum, so pixel (0,
  // 0) stays in the very corner.
  h->setValue(qBound(0, pixel.x() - 37, h->maximum()));
  v->setValue(qBound(0, pixel.y() - 23, v->maximum()));
  const QPoint in_viewport = frm.Image->mapTo(frm.ScrollBox1->viewport(), pixel);
  QVERIFY(frm.ScrollBox1->viewport()->rect().contains(in_viewport));

  MoveOver(frm.ToolBar1, QPoint(400, 10));  // from off the map, as a user would come
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora"));
  MoveOver(frm.ScrollBox1->viewport(), in_viewport);
  QTRY_COMPARE_WITH_TIMEOUT(frm.windowTitle(), readout, 5000);
  QCOMPARE(AppTitle(), readout);

  // Off the map, the last readout stays: the toolbar and the scroll bars.
  MoveOver(frm.ToolBar1, QPoint(400, 10));
  MoveOver(v, QPoint(v->width() / 2, v->height() / 2));
  MoveOver(h, QPoint(h->width() / 2, h->height() / 2));
  QCOMPARE(frm.windowTitle(), readout);
  QCOMPARE(AppTitle(), readout);

  // Scrolling alone changes nothing; the next move reads the pixel now under
  // the pointer.
  h->setValue(h->value() > 100 ? h->value() - 100 : h->value() + 100);
  QCOMPARE(frm.windowTitle(), readout);
  MoveOver(frm.ScrollBox1->viewport(), in_viewport);
  // The same viewport point now covers another pixel. In the "origin" row the bar went from 1463
  // to 1363, so column 1400 is under the pointer and x reads -200.0.
  const QPoint now_under = frm.Image->mapFrom(frm.ScrollBox1->viewport(), in_viewport);
  const QString expected = QString::fromStdString(
      vemora::ReadoutText(vemora::PixelToWorld(now_under.x(), now_under.y())));
  QTRY_COMPARE_WITH_TIMEOUT(frm.windowTitle(), expected, 5000);
  QCOMPARE(AppTitle(), expected);
  // Guards the test itself: with equal texts the comparisons above would pass without a new
  // readout.
  QVERIFY(expected != readout);
}

void WindowTest::readoutIgnoresMovesOffTheMap() {
  TfrmMain frm;
  ShowWithSurface(frm);
  MoveOver(frm.ToolBar1, QPoint(500, 12));
  MoveOver(frm.Button1, QPoint(10, 10));
  MoveOver(&frm, QPoint(2, 2));
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora"));
  QCOMPARE(AppTitle(), QStringLiteral("Vemora"));
}

void WindowTest::readoutOverTheUnbuiltPicture() {
  TfrmMain frm;
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
  MoveOver(frm.ScrollBox1->viewport(), QPoint(300, 200));  // not covered by the picture
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora"));
  // The picture's last pixel uses the scale of the full map: (104 - 1500) * 2 = -2792.
  MoveOver(frm.ScrollBox1->viewport(), frm.Image->mapToParent(QPoint(104, 104)));
  QTRY_COMPARE_WITH_TIMEOUT(frm.windowTitle(), QStringLiteral("Vemora - [-2792.0 2792.0]"),
                            5000);
  QCOMPARE(AppTitle(), QStringLiteral("Vemora - [-2792.0 2792.0]"));
  // Column 106 is past the picture's right edge, so this move brings no new readout and the last
  // one stays.
  MoveOver(frm.ScrollBox1->viewport(), QPoint(106, 50));
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora - [-2792.0 2792.0]"));
}

void WindowTest::unchangedReadoutChangesNothing() {
  TfrmMain frm;
  QSignalSpy spy(&frm, &QWidget::windowTitleChanged);
  // The handler is called directly, so neither a shown window nor a pointer is needed. The second
  // call repeats the position and must not signal another title change.
  frm.ImageMouseMove(frm.Image, {}, 1500, 1500);
  frm.ImageMouseMove(frm.Image, {}, 1500, 1500);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora - [0.0 0.0]"));
}

// kind picks what failuresReachTheErrorBox() throws: 0 for vemora::Failure, 1 for std::bad_alloc,
// 2 for std::runtime_error. A message ending in a letter or digit gets a full stop; one ending in
// a full stop, a bracket or a blank is shown unchanged.
void WindowTest::failuresReachTheErrorBox_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("ends in a letter") << 0 << "Stream write error" << "Stream write error.";
  QTest::newRow("ends in a digit") << 0 << "code 5" << "code 5.";
  QTest::newRow("ends in a full stop") << 0 << "Done." << "Done.";
  QTest::newRow("ends in a bracket") << 0 << "(crc error)" << "(crc error)";
  QTest::newRow("ends in a blank") << 0 << "odd " << "odd ";
  // std::bad_alloc is thrown without the message column, so the text shown is a fixed one.
  QTest::newRow("out of memory") << 1 << "" << "Out of memory.";
  QTest::newRow("other exception") << 2 << "bad thing" << "bad thing.";
}

void WindowTest::failuresReachTheErrorBox() {
  QFETCH(int, kind);
  QFETCH(QString, message);
  QFETCH(QString, shown);
  TfrmMain frm;
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
  // Sets the readout to 2.0 2.0, which the error box must show in its title.
  frm.ImageMouseMove(frm.Image, {}, 1501, 1499);

  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  // The handler has to be in place before Dispatch() runs, since that call shows the box and
  // returns after it is closed.
  auto answer = vemora::test::OnNextModal<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  // The failure goes no further than the dispatch: the test carries on.
  vemora::app::Dispatch(&frm, [&] {
    if (kind == 0) throw vemora::Failure(message.toStdString());
    if (kind == 1) throw std::bad_alloc();
    throw std::runtime_error(message.toStdString());
  });
  QVERIFY(answer->Done());
  QCOMPARE(title, QStringLiteral("Vemora - [2.0 2.0]"));
  QCOMPARE(text, shown);
  QCOMPARE(icon, QMessageBox::Critical);
  QCOMPARE(buttons, 1);
}

QTEST_MAIN(WindowTest)
#include "test_window.moc"
