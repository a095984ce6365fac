// Helpers for the window tests: answering modal boxes from inside the event
// loop they run, with every wait bounded, and a fresh working folder per test.
#pragma once

#include <QApplication>
#include <QScrollArea>
#include <QtTest>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app_title.h"
#include "boxes.h"
#include "main_window.h"
#include "tools/pngwrite/png_write.h"

namespace vemora::test {

// Once a visible modal widget of type T is open, runs `act` on it (from the
// box's own event loop); `act` is expected to close it. If none shows up
// within `timeout_ms`, whatever modal is open is closed so the test cannot
// hang. Destroying the returned object stops the wait.
class ModalAnswer {
 public:
  template <class T>
  ModalAnswer(std::function<void(T*)> act, int timeout_ms) {
    clock_.start();
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, act, timeout_ms] {
      QWidget* modal = QApplication::activeModalWidget();
      if (T* box = qobject_cast<T*>(modal); box && box->isVisible()) {
        timer_.stop();
        done_ = true;
        act(box);
      } else if (clock_.elapsed() > timeout_ms) {
        timer_.stop();
        if (modal) modal->close();
      }
    });
    timer_.start();
  }
  // Whether the box showed up and `act` ran.
  bool Done() const { return done_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  bool done_ = false;
};

template <class T>
std::unique_ptr<ModalAnswer> OnNextModal(std::function<void(T*)> act, int timeout_ms = 5000) {
  return std::make_unique<ModalAnswer>(std::move(act), timeout_ms);
}

// Closes any modal box left open for longer than a test would ever need, and
// remembers that it had to.
class ModalWatchdog : public QObject {
 public:
  ModalWatchdog() {
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) {
        seen_ = nullptr;
        return;
      }
      if (modal != seen_) {
        seen_ = modal;
        since_.start();
      } else if (since_.elapsed() > 15000) {
        fired_ = true;
        modal->close();
      }
    });
    timer_.start();
  }
  bool Fired() const { return fired_; }
  void Reset() { fired_ = false; }

 private:
  QTimer timer_;
  QPointer<QWidget> seen_;
  QElapsedTimer since_;
  bool fired_ = false;
};

// Each test starts as a fresh run would: the program-wide state at its
// start values, and a working folder of its own.
class FreshRun {
 public:
  FreshRun() : old_cwd_(QDir::currentPath()) {
    vemora::PathStarted = false;
    vemora::app::SetAppTitle(QString::fromLatin1(vemora::app::kInitialTitle));
    QDir::setCurrent(dir_.path());
  }
  ~FreshRun() { QDir::setCurrent(old_cwd_); }
  QString Path() const { return QDir(dir_.path()).canonicalPath(); }
  QString File(const QString& name) const { return Path() + QLatin1Char('/') + name; }

 private:
  QTemporaryDir dir_;
  QString old_cwd_;
};

// A real pointer event, through the window system, at `p` in `w`. (The
// widget overloads of QTest take (0, 0) to mean the widget's centre.)
inline void MoveOver(QWidget* w, QPoint p) {
  QTest::mouseMove(w->window()->windowHandle(), w->mapTo(w->window(), p));
}

// Scrolls the map so `pixel` is in view and returns where it is in the window.
inline QPoint PixelInWindow(vemora::app::TfrmMain& frm, QPoint pixel) {
  frm.ScrollBox1->ensureVisible(pixel.x(), pixel.y(), 40, 40);
  return frm.Image->mapTo(&frm, pixel);
}

enum class Answer { kYes, kNo, kClose };

// Presses `button` over map pixel `pixel` (a real press through the window
// system, then the release) and answers the confirmation box it opens with
// `answer`. Returns the question asked, or an empty text when no box opened.
inline QString PressAt(vemora::app::TfrmMain& frm, QPoint pixel, Answer answer,
                       Qt::MouseButton button = Qt::LeftButton) {
  auto question = std::make_shared<QString>();
  const QPoint at = PixelInWindow(frm, pixel);
  auto asked = OnNextModal<vemora::app::ConfirmBox>([=](vemora::app::ConfirmBox* box) {
    *question = box->text();
    if (answer == Answer::kYes) {
      box->YesButton()->click();
    } else if (answer == Answer::kNo) {
      box->NoButton()->click();
    } else {
      box->close();
    }
  });
  // The box, if any, opens and closes within the press.
  QTest::mousePress(frm.windowHandle(), button, {}, at);
  QTest::mouseRelease(frm.windowHandle(), button, {}, at);
  return *question;
}

// An opaque RGB picture of one colour.
inline bool WriteMap(const QString& path, int width, int height, vemora::Rgb colour) {
  namespace pw = vemora::pngwrite;
  pw::Header h;
  h.width = static_cast<std::uint32_t>(width);
  h.height = static_cast<std::uint32_t>(height);
  h.bit_depth = 8;
  h.colour_type = 2;
  pw::Bytes row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {colour.r, colour.g, colour.b});
  const std::vector<pw::Bytes> rows(static_cast<std::size_t>(height), row);
  return pw::WriteFile(path.toStdString(), pw::Encode(h, rows));
}

}  // namespace vemora::test
