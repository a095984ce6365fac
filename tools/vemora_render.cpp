// Runs the Clean action on a given file, exactly as the program does, for
// tests, benchmarks and fuzz triage.
//   vemora-render MAP.png [OUT.ppm]
// Exit 0 on success (and OUT holds the 3000 x 3000 surface as a binary PPM);
// on failure the error box text goes to standard error and the exit code is 1.
#include <cstdio>
#include <iostream>
#include <memory>

#include "clean.h"
#include "failure.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: vemora-render MAP.png [OUT.ppm]\n";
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
