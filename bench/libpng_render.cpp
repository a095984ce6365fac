// The comparison program for cold runs: the same job as vemora-render done
// the ordinary way, with libpng and a plainly allocated white surface.
//   libpng-render MAP.png [OUT.ppm]
#include <cstdio>
#include <cstring>
#include <string>

#include "reference_decoders.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: libpng-render MAP.png [OUT.ppm]\n");
    return 2;
  }
  constexpr int kSize = 3000;
  const std::size_t stride = kSize * 3;
  auto* pixels = new std::uint8_t[stride * kSize];
  std::memset(pixels, 0xFF, stride * kSize);
  const bench::Rgb8Surface surface{pixels, stride, kSize, kSize};
  std::string error;
  if (!bench::LibpngDraw(argv[1], surface, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    delete[] pixels;
    return 1;
  }
  int rc = 0;
  if (argc == 3) {
    std::FILE* f = std::fopen(argv[2], "wb");
    bool ok = f && std::fprintf(f, "P6\n%d %d\n255\n", kSize, kSize) > 0 &&
              std::fwrite(pixels, 1, stride * kSize, f) == stride * kSize;
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::perror(argv[2]);
      rc = 2;
    }
  }
  delete[] pixels;
  return rc;
}
