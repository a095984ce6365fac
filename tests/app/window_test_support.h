// Helpers for the window tests: answering modal boxes from inside the event
// loop they run, with every wait bounded, and a fresh working folder per test.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app_title.h"
#include "main_window.h"

namespace vemora::test {

// Once a visible modal widget of type T is open, runs `act` on it (from the
// box's own event loop); `act` is expected to close it. If none shows up
// within `timeout_ms`, whatever modal is open is closed so the test cannot
// hang, and the returned flag stays false.
template <class T>
std::shared_ptr<bool> OnNextModal(std::function<void(T*)> act, int timeout_ms = 5000) {
  auto done = std::make_shared<bool>(false);
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (T* box = qobject_cast<T*>(modal); box && box->isVisible()) {
      timer->stop();
      timer->deleteLater();
      *done = true;
      act(box);
      return;
    }
    if (clock->elapsed() > timeout_ms) {
      timer->stop();
      timer->deleteLater();
      if (modal) modal->close();
    }
  });
  timer->start();
  return done;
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
    vemora::app::PathStarted = false;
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

}  // namespace vemora::test
