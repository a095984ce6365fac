// The main window's handlers as both window layers run them: the readout,
// a press on the map (point picking, then path drawing), Clean's finish and
// the save. Toolkit-free; each window layer implements MainWindowSide over
// its own controls and calls these from its event bindings.
#pragma once

#include <string>

#include "clean.h"
#include "map_surface.h"
#include "point_list.h"

namespace vemora {

// Set by the first press on the map with "Draw Lines" checked and never
// reset for the rest of the run: after that every such press draws a line.
extern bool PathStarted;

// What the flow needs of the main window's widgets. Texts are in the core's
// name encoding (UTF-8 on Windows, the locale's bytes on Linux).
class MainWindowSide {
 public:
  virtual ~MainWindowSide() = default;

  // The main window's caption, as the window reads it back.
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // The application title (the task-list label, the boxes' title).
  virtual void SetAppTitle(const std::string& text) = 0;

  // The confirmation box, titled with the application title: true on Yes
  // only (No, Esc and closing the box are all not Yes).
  virtual bool Confirm(const std::string& question) = 0;

  // Whether "Draw Lines" is checked.
  virtual bool DrawLinesChecked() const = 0;

  // Path drawing on the picture control's surface. When the control never
  // had a picture it first makes itself a white surface of its current size
  // (throwing Failure("Canvas does not allow drawing") when it cannot).
  virtual void MoveTo(PixelPos p) = 0;
  // Draws the line and marks the whole control for repainting.
  virtual void LineTo(PixelPos p) = 0;

  // The save dialog, pre-filled with the name it last returned: false on
  // Cancel or any failure of the dialog; else the full name as chosen,
  // before ".txt" is forced. The window keeps that name for the next time.
  virtual bool RunSaveDialog(std::string* chosen) = 0;
};

class MainFlow {
 public:
  explicit MainFlow(MainWindowSide& window) : window_(window) {}

  // ImageMouseMove: the caption first, then the title from the caption read back.
  void ImageMouseMove(int X, int Y);
  // ImageMouseDown: point picking, then path drawing whatever the answer.
  void ImageMouseDown(int X, int Y);
  void PickPoint(int X, int Y);
  void DrawPath(int X, int Y);

  // Clean's second half (core's FinishClean on this window's point list).
  // Throws Failure; false when the load was stopped.
  bool FinishClean(const std::string& map_path, LoadedMap loaded, SurfaceHolder& image);

  // Button2Click: the dialog, the name forced to ".txt", the safe write.
  // Throws Failure when the file cannot be written.
  void SavePoints();

  PointList& Points() { return points_; }
  const PointList& Points() const { return points_; }

 private:
  MainWindowSide& window_;
  PointList points_;
};

}  // namespace vemora
