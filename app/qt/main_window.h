// Unit Main: the main window `TfrmMain` with its controls and the handlers
// of every user action. What the handlers do is core's MainFlow; the window
// gives it its controls (MainWindowSide) and calls it from its bindings.
#pragma once

#include <QWidget>
#include <memory>

#include "core/main_flow.h"
#include "load_runner.h"
#include "map_image.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

namespace vemora::app {

// The save dialog's settings that outlive one dialog: the name it last
// returned, before ".txt" was forced.
struct SaveDialogSettings {
  QString FileName;
};

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The creation step: runs FormCreate once, reporting a failure in an error
  // box (before the window is shown) and carrying on.
  void DoCreate();

  // Moves the window so that its frame is centred on the primary screen.
  void PlaceOnPrimaryScreen();

  // Handlers. None catches a failure of its own.
  void FormCreate(QObject* Sender);
  void ImageMouseMove(QObject* Sender, ShiftState Shift, int X, int Y);
  void ImageMouseDown(QObject* Sender, Qt::MouseButton Button, ShiftState Shift, int X, int Y);
  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);

  // How Clean loads the map picture (tests put a load of their own here).
  void SetMapLoading(MapLoading loading) { loading_ = std::move(loading); }

  const vemora::PointList& Points() const { return flow_.Points(); }
  const SaveDialogSettings& SaveDialog1() const { return save_dialog_; }

  // Controls, named as laid out.
  QScrollArea* ScrollBox1;
  MapImage* Image;
  QFrame* ToolBar1;
  QPushButton* Button1;
  QFrame* ToolButton1;
  QPushButton* Button2;
  QFrame* ToolButton2;
  QCheckBox* CheckBox1;
  QFrame* ToolButton3;
  QLabel* Panel1;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The flow's view of the controls: caption, title, boxes, "Draw Lines",
  // the picture control and SaveDialog1.
  class Side;

  SaveDialogSettings save_dialog_;
  MapLoading loading_;
  std::unique_ptr<Side> side_;
  vemora::MainFlow flow_;
};

// The font that stands in for the designed 8-point "MS Sans Serif": a plain
// sans serif with 11-pixel characters, narrow enough that every caption fits.
QFont DesignedFont();

}  // namespace vemora::app
