// Runs the Clean action on a given file, exactly as the program does, for
// tests, benchmarks and fuzz triage.
//   vemora-render MAP.png [OUT.ppm]
// Exit 0 on success (and OUT holds the 3000 x 3000 surface as a binary PPM);
// on failure the error box text goes to standard error and the exit code is 1.
//   vemora-render --crc MAP.png...
// Runs Clean on each file in turn, as a fresh Clean: one line per file on
// standard output, its name, the CRC-32 of the whole surface's pixels (or
// "failed") and which reading stood: "fast" (the fast inflater's, also for
// a failure found before or beside the inflating), "zlib" (zlib read the
// file again, or there is no fast inflater) or "-" (the file never opened);
// and for a failure "NAME: TEXT" on standard error. Exit 0 when every file
// was read, 1 otherwise. Compares builds quickly: the same files give the
// same bytes, and the same inflater decides them, on every system.
// Names are UTF-8 throughout, as in the program: on Windows the arguments
// are taken in UTF-16 and turned into UTF-8, and names and messages go out
// as UTF-8 bytes, the same bytes as on Linux.
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "clean.h"
#include "failure.h"
#include "png/inflate.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "windows_names.h"
#endif

namespace {

class Holder : public vemora::SurfaceHolder {
 public:
  void SetSurface(std::unique_ptr<vemora::MapSurface> s) override { surface = std::move(s); }
  std::unique_ptr<vemora::MapSurface> surface;
};

std::FILE* OpenForWriting(const char* path) {
#ifdef _WIN32
  std::wstring wide;
  unsigned long error = 0;
  if (!vemora::windows::WideName(path, &wide, &error)) {
    errno = EINVAL;
    return nullptr;
  }
  return _wfopen(wide.c_str(), L"wb");
#else
  return std::fopen(path, "wb");
#endif
}

bool WritePpm(const char* path, const vemora::MapSurface& s) {
  std::FILE* f = OpenForWriting(path);
  if (!f) return false;
  bool ok = std::fprintf(f, "P6\n%d %d\n255\n", s.Width(), s.Height()) > 0;
  const std::size_t row = static_cast<std::size_t>(s.Width()) * 3;
  for (int y = 0; ok && y < s.Height(); ++y) ok = std::fwrite(s.Row(y), 1, row, f) == row;
  return std::fclose(f) == 0 && ok;
}

unsigned long SurfaceCrc(const vemora::MapSurface& s) {
  uLong crc = crc32(0, nullptr, 0);
  const uInt row = static_cast<uInt>(s.Width()) * 3;
  for (int y = 0; y < s.Height(); ++y) crc = crc32(crc, s.Row(y), row);
  return crc;
}

const char* Decider(const vemora::png::Outcome& out, bool have_fast) {
  if (out.load == vemora::png::Error::kCannotOpen) return "-";
  return have_fast && !out.zlib_rerun ? "fast" : "zlib";
}

int CrcEach(int count, char** names) {
  const bool have_fast = vemora::png::MakeFastInflater() != nullptr;
  int status = 0;
  for (int i = 0; i < count; ++i) {
    Holder holder;
    vemora::PointList points;
    vemora::LoadedMap loaded = vemora::LoadMap(names[i]);
    const char* decider = Decider(loaded.outcome, have_fast);
    try {
      vemora::FinishClean(names[i], std::move(loaded), holder, points);
      std::printf("%s %08lx %s\n", names[i], SurfaceCrc(*holder.surface), decider);
    } catch (const vemora::Failure& f) {
      std::printf("%s failed %s\n", names[i], decider);
      std::fflush(stdout);
      std::cerr << names[i] << ": " << vemora::ErrorBoxText(f.what()) << '\n';
      status = 1;
    }
  }
  return std::fflush(stdout) == 0 ? status : 2;
}

int Run(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--crc") == 0) return CrcEach(argc - 2, argv + 2);
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: vemora-render MAP.png [OUT.ppm]\n       vemora-render --crc MAP.png...\n";
    return 2;
  }
  Holder holder;
  vemora::PointList points;
  try {
    vemora::Clean(argv[1], holder, points);
  } catch (const vemora::Failure& f) {
    std::cerr << vemora::ErrorBoxText(f.what()) << '\n';
    return 1;
  }
  if (argc == 3 && !WritePpm(argv[2], *holder.surface)) {
    std::perror(argv[2]);
    return 2;
  }
  return 0;
}

#ifdef _WIN32
// A console shows the UTF-8 bytes as text while the program runs; the code
// page it had comes back at the end.
UINT console_code_page = 0;
void RestoreConsole() { SetConsoleOutputCP(console_code_page); }
#endif

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** wargv) {
  // The texts hold CR LF of their own: no line-end translation on top, so
  // both systems give the same bytes.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
      GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
    console_code_page = GetConsoleOutputCP();
    if (console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
  }
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(vemora::windows::NarrowName(wargv[i]));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
