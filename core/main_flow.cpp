#include "main_flow.h"

#include "point_file.h"
#include "world.h"

namespace vemora {

bool PathStarted = false;

void MainFlow::ImageMouseMove(int X, int Y) {
  const std::string text = ReadoutText(PixelToWorld(X, Y));
  if (window_.Caption() != text) window_.SetCaption(text);
  // The title follows the caption as the window reads it back.
  window_.SetAppTitle(window_.Caption());
}

void MainFlow::ImageMouseDown(int X, int Y) {
  PickPoint(X, Y);
  DrawPath(X, Y);
}

void MainFlow::PickPoint(int X, int Y) {
  const WorldPos world = PixelToWorld(X, Y);
  if (window_.Confirm(QuestionText(world))) points_.Append(PointLine(world));
}

void MainFlow::DrawPath(int X, int Y) {
  if (!window_.DrawLinesChecked()) return;
  if (PathStarted) {
    window_.LineTo({X, Y});
  } else {
    window_.MoveTo({X, Y});  // the first drawing press of the run only places the pen
  }
  PathStarted = true;
}

bool MainFlow::FinishClean(const std::string& map_path, LoadedMap loaded, SurfaceHolder& image) {
  return vemora::FinishClean(map_path, std::move(loaded), image, points_);
}

void MainFlow::SavePoints() {
  std::string chosen;
  if (!window_.RunSaveDialog(&chosen) || chosen.empty()) return;
  // The extension is forced only now; the dialog saw the name as chosen.
  WritePointFile(ReplaceExtension(chosen, ".txt"), points_.Text());
}

}  // namespace vemora
