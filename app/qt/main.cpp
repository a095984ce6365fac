// Vemora: pick points on a map picture and read them off in world
// coordinates. Start-up runs in a fixed order: the application, its title,
// the main window with all its controls, its creation step (which builds the
// map surface, before anything is shown), then the event loop.
#include <QApplication>
#include <QIcon>

#include "app_title.h"
#include "main_window.h"

int main(int argc, char** argv) {
  // Command-line arguments mean nothing to the program; Qt may take its own.
  QApplication application(argc, argv);
  QIcon icon;
  for (int size : {16, 24, 32, 48})
    icon.addFile(QStringLiteral(":/icons/vemora-%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);

  vemora::app::SetAppTitle(QString::fromLatin1(vemora::app::kInitialTitle));

  vemora::app::TfrmMain frmMain;
  frmMain.DoCreate();  // a failure here is shown before the window, and start-up goes on

  frmMain.PlaceOnPrimaryScreen();
  frmMain.show();
  QApplication::exec();
  // Closing the main window ends the run, with nothing asked and nothing saved.
  return 0;
}
