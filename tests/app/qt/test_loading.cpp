// Clean with a slow load: the busy pointer, the load box, its three ways of
// cancelling, a load that ends while the box is open, and input that waits
// until Clean is over.
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "core/map_surface.h"
#include "load_box.h"
#include "load_runner.h"
#include "placement.h"
#include "window_test_support.h"

using vemora::Rgb;
using vemora::app::ConfirmBox;
using vemora::app::LoadBox;
using vemora::app::TfrmMain;
using vemora::test::Answer;
using vemora::test::OnNextModal;
using vemora::test::PressAt;

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kOldMap{10, 120, 200};
constexpr Rgb kNewMap{200, 60, 20};

// Long enough that a load never outlasts it in a test.
constexpr std::chrono::milliseconds kNoBox = std::chrono::hours(1);

const char* const kBadHeader =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corruped, try obtaining it again.";

// A load the test drives. It tells the observer the progress the test chose
// and honours its stop; it ends only when the test lets it, then with a real
// load of the folder's Map.png or by throwing.
class GatedLoad {
 public:
  enum class End { kNotYet, kRealLoad, kThrow };

  vemora::app::MapLoading Loading(std::chrono::milliseconds box_delay = vemora::app::kLoadBoxDelay) {
    vemora::app::MapLoading loading;
    loading.load = [this](const std::string& path, vemora::png::LoadObserver* observer) {
      return Run(path, observer);
    };
    loading.box_delay = box_delay;
    return loading;
  }

  void SetProgress(std::uint64_t done, std::uint64_t total) {
    const std::lock_guard lock(mutex_);
    done_ = done;
    total_ = total;
  }
  // Lets this load and every later one end.
  void Let(End end) {
    const std::lock_guard lock(mutex_);
    end_ = end;
    changed_.notify_all();
  }

  int Calls() const { return calls_; }
  bool Running() const { return running_ > 0; }
  int MostAtOnce() const { return most_at_once_; }
  bool AllReturned() const { return returned_ == calls_; }
  bool SawStop() const { return saw_stop_; }
  bool OffWindowThread() const { return off_window_thread_; }

 private:
  vemora::LoadedMap Run(const std::string& path, vemora::png::LoadObserver* observer) {
    ++calls_;
    const int now = ++running_;
    int most = most_at_once_;
    while (now > most && !most_at_once_.compare_exchange_weak(most, now)) {
    }
    if (std::this_thread::get_id() == window_thread_) off_window_thread_ = false;
    struct Leave {
      GatedLoad& load;
      ~Leave() {
        --load.running_;
        ++load.returned_;
      }
    } leave{*this};

    std::unique_lock lock(mutex_);
    for (;;) {
      if (!observer->Continue(done_, total_)) {
        saw_stop_ = true;
        vemora::LoadedMap stopped;
        stopped.outcome.load = vemora::png::Error::kStopped;
        return stopped;
      }
      if (end_ == End::kRealLoad) {
        lock.unlock();
        return vemora::LoadMap(path, observer);
      }
      if (end_ == End::kThrow) throw std::bad_alloc();
      // The observer is asked again at least this often, as the reader asks
      // it once per block of data.
      changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
  }

  const std::thread::id window_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t done_ = 0, total_ = 0;
  End end_ = End::kNotYet;
  std::atomic<int> calls_{0}, running_{0}, most_at_once_{0}, returned_{0};
  std::atomic<bool> saw_stop_{false}, off_window_thread_{true};
};

// What the window held before the Clean under test.
struct Before {
  const vemora::MapSurface* surface = nullptr;
  std::vector<std::string> lines;
};

void Show(TfrmMain& frm) {
  frm.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frm, 5000));
}

// A shown window with the old map, a line from (100, 200) to (300, 200), two
// points and the readout at the world origin; Map.png then holds a new map.
void Prepare(TfrmMain& frm, vemora::test::FreshRun& run, Before& before) {
  QVERIFY(vemora::test::WriteMap(run.File("Map.png"), 1000, 800, kOldMap));
  frm.DoCreate();
  Show(frm);
  before.surface = frm.Image->Surface();
  QVERIFY(before.surface);
  frm.CheckBox1->setChecked(true);
  PressAt(frm, {100, 200}, Answer::kYes);
  PressAt(frm, {300, 200}, Answer::kYes);
  before.lines = frm.Points().Lines();
  QCOMPARE(before.lines.size(), std::size_t{2});
  vemora::test::MoveOver(&frm, vemora::test::PixelInWindow(frm, {1500, 1500}));
  QCOMPARE(vemora::app::AppTitle(), QStringLiteral("Vemora - [0.0 0.0]"));
  QVERIFY(vemora::test::WriteMap(run.File("Map.png"), 1000, 800, kNewMap));
}

// The surface with its map and line, the pen and the list, as they were.
void ExpectUntouched(const TfrmMain& frm, const Before& before) {
  QCOMPARE(frm.Image->Surface(), before.surface);
  QCOMPARE(before.surface->Pixel(0, 0), kOldMap);
  QCOMPARE(before.surface->Pixel(200, 200), kBlack);
  QCOMPARE(before.surface->Pixel(200, 201), kOldMap);
  QCOMPARE(before.surface->Position(), (vemora::PixelPos{300, 200}));
  QCOMPARE(frm.Points().Lines(), before.lines);
}

// The new map on a new surface (no line, the pen at the corner), the list empty.
void ExpectNewMap(const TfrmMain& frm) {
  const vemora::MapSurface* s = frm.Image->Surface();
  QVERIFY(s);
  QCOMPARE(s->Pixel(0, 0), kNewMap);
  QCOMPARE(s->Pixel(200, 200), kNewMap);
  QCOMPARE(s->Pixel(1000, 0), (Rgb{255, 255, 255}));
  QCOMPARE(s->Position(), (vemora::PixelPos{0, 0}));
  QVERIFY(frm.Points().Empty());
}

// Clicks "Clean" as a user does, through the window.
void ClickClean(TfrmMain& frm) {
  QTest::mouseClick(frm.windowHandle(), Qt::LeftButton, {},
                    frm.Button1->mapTo(&frm, frm.Button1->rect().center()));
}

// Notes and closes every modal box other than the load box that opens while
// it lives (an error box, a question, the save dialog).
class OtherBoxes {
 public:
  OtherBoxes() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || qobject_cast<LoadBox*>(modal)) return;
      seen_ << modal->objectName();
      modal->close();
    });
    timer_.start();
  }
  // The boxes seen so far, once the events already queued are handled.
  QStringList Seen() {
    QCoreApplication::processEvents();
    return seen_;
  }

 private:
  QTimer timer_;
  QStringList seen_;
};

bool LoadBoxLeft() {
  const QWidgetList all = QApplication::allWidgets();
  return std::any_of(all.begin(), all.end(),
                     [](QWidget* w) { return qobject_cast<LoadBox*>(w) != nullptr; });
}

Qt::CursorShape PointerNow() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

}  // namespace

class LoadingTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { run_ = std::make_unique<vemora::test::FreshRun>(); }
  void cleanup() {
    run_.reset();
    QVERIFY2(!watchdog_.Fired(), "a modal box was left open");
    QVERIFY(!LoadBoxLeft());
    QVERIFY(!QApplication::overrideCursor());
  }

  void boxAsDesigned();
  void cancelChangesNothing_data();
  void cancelChangesNothing();
  void loadEndingWhileBoxIsOpen();
  void failureWhileBoxIsOpen_data();
  void failureWhileBoxIsOpen();
  void quickLoadShowsNoBox();
  void inputWaitsUntilCleanEnds();
  void cancelAtStart();

 private:
  vemora::test::ModalWatchdog watchdog_;
  std::unique_ptr<vemora::test::FreshRun> run_;
};

void LoadingTest::boxAsDesigned() {
  TfrmMain frm;
  Before before;
  Prepare(frm, *run_, before);
  if (QTest::currentTestFailed()) return;
  GatedLoad load;
  frm.SetMapLoading(load.Loading());

  int image_paints = 0;
  struct PaintCounter : QObject {
    int& count;
    explicit PaintCounter(int& c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      return false;
    }
  } counter(image_paints);
  frm.Image->installEventFilter(&counter);

  struct Seen {
    qint64 opened_after_ms = 0;
    QString title, text;
    QObject* parent = nullptr;
    int buttons = 0, labels_with_picture = 0;
    QString cancel;
    bool cancel_default = false, cancel_focused = false, fixed_size = false, no_min_max = false;
    bool app_modal = false, active_modal = false;
    QPoint pos, expected_pos;
    Qt::CursorShape pointer = Qt::ArrowCursor;
    bool repainted = false;
    QStringList boxes_from_main_window;
    std::vector<int> bar;
  } seen;
  QElapsedTimer clock;
  auto answer = OnNextModal<LoadBox>([&](LoadBox* box) {
    seen.opened_after_ms = clock.elapsed();
    seen.title = box->windowTitle();
    seen.text = box->Label()->text();
    seen.parent = box->parent();
    seen.buttons = static_cast<int>(box->findChildren<QPushButton*>().size());
    for (const QLabel* label : box->findChildren<QLabel*>())
      if (!label->pixmap().isNull()) ++seen.labels_with_picture;
    seen.cancel = box->CancelButton()->text();
    seen.cancel_default = box->CancelButton()->isDefault();
    seen.cancel_focused = box->focusWidget() == box->CancelButton();
    seen.fixed_size = box->minimumSize() == box->maximumSize();
    const Qt::WindowFlags flags = box->windowFlags();
    seen.no_min_max = !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    seen.app_modal = box->windowModality() == Qt::ApplicationModal;
    seen.active_modal = QApplication::activeModalWidget() == box;
    seen.pos = box->pos();
    seen.expected_pos = vemora::app::ConfirmBoxTopLeft(vemora::app::MonitorOf(&frm), box->size());
    seen.pointer = PointerNow();

    // The main window repaints, but its handlers do not run: neither the
    // save dialog nor the question of a press on the map opens.
    const int paints = image_paints;
    frm.Image->update();
    seen.repainted = QTest::qWaitFor([&] { return image_paints > paints; }, 5000);
    {
      OtherBoxes other;
      QTest::mouseClick(frm.windowHandle(), Qt::LeftButton, {},
                        frm.Button2->mapTo(&frm, frm.Button2->rect().center()));
      const QPoint at = frm.Image->mapTo(&frm, QPoint(20, 20));
      QTest::mousePress(frm.windowHandle(), Qt::LeftButton, {}, at);
      QTest::mouseRelease(frm.windowHandle(), Qt::LeftButton, {}, at);
      QTest::mouseClick(frm.windowHandle(), Qt::LeftButton, {},
                        frm.Button1->mapTo(&frm, frm.Button1->rect().center()));
      seen.boxes_from_main_window = other.Seen();
    }

    // The bar follows the image data read.
    for (auto [done, total, expected] : {std::tuple<int, int, int>{0, 0, 0},
                                         {250, 1000, 250},
                                         {3, 12, 250},
                                         {999, 1000, 999},
                                         {1000, 1000, 1000}}) {
      load.SetProgress(done, total);
      (void)QTest::qWaitFor([&] { return box->Bar()->value() == expected; }, 5000);
      seen.bar.push_back(box->Bar()->value() * 1000 / box->Bar()->maximum());
    }
    box->CancelButton()->click();
  });
  clock.start();
  ClickClean(frm);
  QVERIFY(answer->Done());

  QVERIFY2(seen.opened_after_ms >= 500, qPrintable(QString::number(seen.opened_after_ms)));
  QCOMPARE(seen.title, QStringLiteral("Vemora - [0.0 0.0]"));
  QCOMPARE(seen.text, QStringLiteral("Loading \"%1\"").arg(run_->File("Map.png")));
  QCOMPARE(seen.parent, &frm);
  QCOMPARE(seen.buttons, 1);
  QCOMPARE(seen.cancel, QStringLiteral("Cancel"));
  QCOMPARE(seen.labels_with_picture, 0);
  QVERIFY(seen.cancel_default);
  QVERIFY(seen.cancel_focused);
  QVERIFY(seen.fixed_size);
  QVERIFY(seen.no_min_max);
  QVERIFY(seen.app_modal);
  QVERIFY(seen.active_modal);
  QCOMPARE(seen.pos, seen.expected_pos);
  QCOMPARE(seen.pointer, Qt::BusyCursor);
  QVERIFY(seen.repainted);
  QCOMPARE(seen.boxes_from_main_window, QStringList());
  QCOMPARE(seen.bar, (std::vector<int>{0, 250, 250, 999, 1000}));
  QCOMPARE(load.Calls(), 1);
  QVERIFY(load.OffWindowThread());
  QVERIFY(load.AllReturned());
  ExpectUntouched(frm, before);
}

void LoadingTest::cancelChangesNothing_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Cancel") << "Cancel";
  QTest::newRow("Esc") << "Esc";
  QTest::newRow("closed from the title bar") << "close";
}

void LoadingTest::cancelChangesNothing() {
  QFETCH(QString, how);
  TfrmMain frm;
  Before before;
  Prepare(frm, *run_, before);
  if (QTest::currentTestFailed()) return;
  GatedLoad load;
  frm.SetMapLoading(load.Loading());
  load.SetProgress(400, 1000);

  OtherBoxes other;  // no error box follows, nor anything else
  auto answer = OnNextModal<LoadBox>([&](LoadBox* box) {
    if (how == "Cancel") {
      box->CancelButton()->click();
    } else if (how == "Esc") {
      QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
    } else {
      box->close();
    }
  });
  ClickClean(frm);
  QVERIFY(answer->Done());
  QCOMPARE(other.Seen(), QStringList());

  QVERIFY(load.SawStop());
  QVERIFY(load.AllReturned());  // the worker is gone with Clean
  QCOMPARE(load.Calls(), 1);
  ExpectUntouched(frm, before);
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora - [0.0 0.0]"));
}

void LoadingTest::loadEndingWhileBoxIsOpen() {
  TfrmMain frm;
  Before before;
  Prepare(frm, *run_, before);
  if (QTest::currentTestFailed()) return;
  GatedLoad load;
  frm.SetMapLoading(load.Loading());

  // The box is left alone: the end of the load closes it.
  auto answer = OnNextModal<LoadBox>([&](LoadBox*) { load.Let(GatedLoad::End::kRealLoad); });
  OtherBoxes other;
  ClickClean(frm);
  QVERIFY(answer->Done());
  QCOMPARE(other.Seen(), QStringList());

  QVERIFY(!load.SawStop());
  QVERIFY(load.AllReturned());
  ExpectNewMap(frm);
}

void LoadingTest::failureWhileBoxIsOpen_data() {
  QTest::addColumn<bool>("throws");
  QTest::addColumn<QString>("expectedText");
  QTest::newRow("broken map") << false << kBadHeader;
  QTest::newRow("the load throws") << true << "Out of memory.";
}

void LoadingTest::failureWhileBoxIsOpen() {
  QFETCH(bool, throws);
  QFETCH(QString, expectedText);
  TfrmMain frm;
  Before before;
  Prepare(frm, *run_, before);
  if (QTest::currentTestFailed()) return;
  QFile broken(run_->File("Map.png"));
  QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.close();
  GatedLoad load;
  frm.SetMapLoading(load.Loading());

  auto opened = OnNextModal<LoadBox>([&](LoadBox*) {
    load.Let(throws ? GatedLoad::End::kThrow : GatedLoad::End::kRealLoad);
  });
  struct Seen {
    bool shown = false, load_box_gone = false, pointer_restored = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
  } seen;
  auto error = OnNextModal<QMessageBox>([&](QMessageBox* box) {
    seen.shown = true;
    seen.load_box_gone = !LoadBoxLeft();
    seen.pointer_restored = !QApplication::overrideCursor();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  }, 10000);
  ClickClean(frm);
  QVERIFY(opened->Done());
  QVERIFY(seen.shown);
  QVERIFY(seen.load_box_gone);  // the box closes first
  QVERIFY(seen.pointer_restored);
  QCOMPARE(seen.title, QStringLiteral("Vemora - [0.0 0.0]"));
  QCOMPARE(seen.text, expectedText);
  QCOMPARE(seen.icon, QMessageBox::Critical);
  QVERIFY(load.AllReturned());
  ExpectUntouched(frm, before);
}

void LoadingTest::quickLoadShowsNoBox() {
  TfrmMain frm;
  Before before;
  Prepare(frm, *run_, before);
  if (QTest::currentTestFailed()) return;
  GatedLoad load;
  frm.SetMapLoading(load.Loading(kNoBox));

  // While the load runs, before any box: the busy pointer, and the loop
  // goes on (this timer fires).
  Qt::CursorShape pointer = Qt::ArrowCursor;
  QWidget* modal = nullptr;
  bool looked = false;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (looked || !load.Running()) return;
    looked = true;
    pointer = PointerNow();
    modal = QApplication::activeModalWidget();
    load.Let(GatedLoad::End::kRealLoad);
  });
  look.start();
  OtherBoxes other;
  auto box = OnNextModal<LoadBox>([](LoadBox* b) { b->close(); });
  ClickClean(frm);
  look.stop();
  QVERIFY(looked);
  QCOMPARE(pointer, Qt::WaitCursor);
  QCOMPARE(modal, nullptr);
  QVERIFY(!box->Done());
  QCOMPARE(other.Seen(), QStringList());
  QVERIFY(!QApplication::overrideCursor());
  QVERIFY(load.AllReturned());
  ExpectNewMap(frm);
}

void LoadingTest::inputWaitsUntilCleanEnds() {
  TfrmMain frm;
  Before before;
  Prepare(frm, *run_, before);
  if (QTest::currentTestFailed()) return;
  GatedLoad load;
  frm.SetMapLoading(load.Loading(kNoBox));

  // While the first Clean loads, a click on "Clean" and then a press on the
  // map arrive the way the window system queues them.
  QWindow* window = frm.windowHandle();
  const auto queue_click = [window](QPoint at) {
    const QPointF global = window->mapToGlobal(at);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
  };
  const QPoint clean = frm.Button1->mapTo(&frm, frm.Button1->rect().center());
  const QPoint on_map = vemora::test::PixelInWindow(frm, {1500, 1500});
  int ticks_after_input = -1;
  int calls_while_queued = 0;
  bool box_while_queued = false;
  QTimer drive;
  drive.setInterval(10);
  QObject::connect(&drive, &QTimer::timeout, [&] {
    if (ticks_after_input < 0) {
      if (!load.Running()) return;
      queue_click(clean);
      queue_click(on_map);
      ticks_after_input = 0;
    } else if (++ticks_after_input == 5) {
      // The loop has turned a few times with the input queued.
      calls_while_queued = load.Calls();
      box_while_queued = QApplication::activeModalWidget() != nullptr;
      drive.stop();
      load.Let(GatedLoad::End::kRealLoad);
    }
  });
  drive.start();

  // The press on the map asks its question only after the second Clean.
  struct Seen {
    bool asked = false, clean_running = true;
    int calls = 0;
  } seen;
  auto question = OnNextModal<ConfirmBox>([&](ConfirmBox* box) {
    seen.asked = true;
    seen.clean_running = load.Running();
    seen.calls = load.Calls();
    box->NoButton()->click();
  });
  ClickClean(frm);
  QCOMPARE(ticks_after_input, 5);
  QCOMPARE(calls_while_queued, 1);
  QVERIFY(!box_while_queued);
  QTRY_VERIFY_WITH_TIMEOUT(seen.asked, 5000);
  QVERIFY(!seen.clean_running);
  QCOMPARE(seen.calls, 2);
  QCOMPARE(load.Calls(), 2);
  QCOMPARE(load.MostAtOnce(), 1);
  QVERIFY(load.AllReturned());
  // The press drew on the second Clean's surface: a line from its corner.
  const vemora::MapSurface* s = frm.Image->Surface();
  QCOMPARE(s->Pixel(0, 0), kBlack);
  QCOMPARE(s->Pixel(300, 300), kBlack);
  QCOMPARE(s->Pixel(300, 200), kNewMap);
  QCOMPARE(s->Position(), (vemora::PixelPos{1500, 1500}));
  QVERIFY(frm.Points().Empty());
}

void LoadingTest::cancelAtStart() {
  QVERIFY(vemora::test::WriteMap(run_->File("Map.png"), 1000, 800, kNewMap));
  TfrmMain frm;
  GatedLoad load;
  frm.SetMapLoading(load.Loading());
  struct Seen {
    QString title;
    bool parentless = false, main_window_visible = true;
    QPoint pos, expected_pos;
  } seen;
  auto answer = OnNextModal<LoadBox>([&](LoadBox* box) {
    seen.title = box->windowTitle();
    seen.parentless = box->parent() == nullptr;
    seen.main_window_visible = frm.isVisible();
    seen.pos = box->pos();
    seen.expected_pos = vemora::app::ConfirmBoxTopLeft(
        QGuiApplication::primaryScreen()->geometry(), box->size());
    box->CancelButton()->click();
  });
  OtherBoxes other;
  frm.DoCreate();
  QVERIFY(answer->Done());
  QCOMPARE(other.Seen(), QStringList());  // no error box
  QCOMPARE(seen.title, QStringLiteral("Vemora"));
  QVERIFY(seen.parentless);
  QVERIFY(!seen.main_window_visible);
  QCOMPARE(seen.pos, seen.expected_pos);
  QVERIFY(load.SawStop());
  QVERIFY(load.AllReturned());

  // The window opens without a map.
  Show(frm);
  QVERIFY(frm.Image->Surface() == nullptr);
  QCOMPARE(frm.Image->geometry(), QRect(0, 0, 105, 105));
  QVERIFY(!frm.ScrollBox1->horizontalScrollBar()->isVisible());
  QVERIFY(!frm.ScrollBox1->verticalScrollBar()->isVisible());
  QVERIFY(frm.Points().Empty());
  QCOMPARE(frm.windowTitle(), QStringLiteral("Vemora"));
}

QTEST_MAIN(LoadingTest)
#include "test_loading.moc"
