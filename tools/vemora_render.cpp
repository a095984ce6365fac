// Runs the Clean action on a given file, exactly as the program does, for
// tests, benchmarks and fuzz triage.
//   vemora-render MAP.png [OUT.ppm]
// Exit 0 on success (and OUT holds the 3000 x 3000 surface as a binary PPM);
// on failure the error box text goes to standard error and the exit code is 1.
//   vemora-render --crc MAP.png...
// Runs Clean on each file in turn, as a fresh Clean: one line per file on
// standard output, its name and the CRC-32 of the whole surface's pixels (or
// "failed"), and for a failure "NAME: TEXT" on standard error. Exit 0 when
// every file was read, 1 otherwise. Compares builds quickly: the same files
// give the same bytes on every system.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "clean.h"
#include "failure.h"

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

int CrcEach(int count, char** names) {
  int status = 0;
  for (int i = 0; i < count; ++i) {
    Holder holder;
    vemora::PointList points;
    try {
      vemora::Clean(names[i], holder, points);
      std::printf("%s %08lx\n", names[i], SurfaceCrc(*holder.surface));
    } catch (const vemora::Failure& f) {
      std::printf("%s failed\n", names[i]);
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
