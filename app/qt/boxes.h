// The program's modal boxes: the error box, the confirmation box and the
// save dialog, and the dispatch that turns a failed handler into an error box.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "core/failure.h"

namespace vemora::app {

// The frame of every box: fixed size, a title bar with a close button only.
inline constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                             Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Shown for a handler that failed: the stop icon, one OK button, the
// application title of this moment as its title, and ErrorBoxText(message).
void ShowErrorBox(QWidget* parent, const std::string& message);

// Runs a handler to its end. Handlers catch nothing of their own; a failure
// ends the handler where it happens and is reported here, so that no
// exception ever crosses Qt's event loop.
template <class Handler>
void Dispatch(QWidget* parent, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const vemora::Failure& failure) {
    ShowErrorBox(parent, failure.what());
  } catch (const std::bad_alloc&) {
    ShowErrorBox(parent, "Out of memory");
  } catch (const std::exception& error) {
    // Not a failure the program raises itself, but still no reason to end
    // the run: report it like any other.
    ShowErrorBox(parent, error.what());
  }
}

// The Yes/No question box: no icon, "&Yes" then "&No", Yes the default,
// Esc answers No, centred on the monitor that shows its parent.
class ConfirmBox : public QMessageBox {
  Q_OBJECT

 public:
  ConfirmBox(QWidget* parent, const QString& title, const QString& question);

  QPushButton* YesButton() const { return yes_; }
  QPushButton* NoButton() const { return no_; }
  // After exec(): whether the answer was Yes. No, Esc and closing the box
  // from its title bar are all not Yes.
  bool AnsweredYes() const { return clickedButton() == yes_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPushButton* yes_;
  QPushButton* no_;
};

// Asks `question` in a ConfirmBox titled with the application title.
bool AskYesNo(QWidget* parent, const QString& question);

// The save dialog: Qt's own file dialog (so that its options and placement
// hold on every desktop), one file type "TXT-File (*.txt)", no default
// suffix, no question before replacing a file.
class SaveFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  SaveFileDialog(QWidget* parent, const QString& file_name);

 protected:
  void showEvent(QShowEvent* event) override;
};

// The monitor that shows `widget`'s window (the primary one without a widget).
QRect MonitorOf(const QWidget* widget);

}  // namespace vemora::app
