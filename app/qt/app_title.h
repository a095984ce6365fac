// The application title: the program's own title text, shown by the desktop's
// task list (through the main window's caption) and used as the title of the
// confirmation box and of every error box. It starts as "Vemora" and the
// pointer readout rewrites it; nothing ever puts it back.
//
// Qt's applicationDisplayName is deliberately left unset: on Linux Qt would
// append it to every window caption, and the captions must read exactly as set.
#pragma once

#include <QString>

namespace vemora::app {

inline constexpr const char* kInitialTitle = "Vemora";

const QString& AppTitle();
// Nothing changes when the title already reads `title`.
void SetAppTitle(const QString& title);

}  // namespace vemora::app
