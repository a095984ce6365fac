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
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "clean.h"
#include "failure.h"
#include "png/inflate.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

class Holder : public vemora::SurfaceHolder {
 public:
  void SetSurface(std::unique_ptr<vemora::MapSurface> s) override { surface = std::move(s); }
  std::unique_ptr<vemora::MapSurface> surface;
};

bool WritePpm(const char* path, const vemora::MapSurface& s) {
  std::FILE* f = std::fopen(path, "wb");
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

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The texts hold CR LF of their own: no line-end translation on top, so
  // both systems give the same bytes.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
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
