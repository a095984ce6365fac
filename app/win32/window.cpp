#include "window.h"

// The image base of whatever module this code is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace vemora::win32 {

HINSTANCE ProgramInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

}  // namespace vemora::win32
