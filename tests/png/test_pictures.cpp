/*
 * Makes test pictures that depend on nothing but their header and options, so a test can build the
 * same rows again to compare or alter them, and gives access to the files in the data folder.
 */
#include "test_pictures.h"

#include <fstream>
#include <iterator>

namespace vemora::png::test {

std::vector<Bytes> PatternRows(const pngwrite::Header& h) {
  std::vector<Bytes> rows(h.height, Bytes(pngwrite::RowBytes(h, h.width)));
  for (std::uint32_t y = 0; y < h.height; ++y)
    for (std::size_t i = 0; i < rows[y].size(); ++i)
      rows[y][i] = static_cast<std::uint8_t>((i * 7 + y * 13 + (i * y) / 5) ^ (y >> 3));
  return rows;
}

Bytes PatternFile(const pngwrite::Header& h, const pngwrite::Extras& extras, int filter) {
  return pngwrite::Encode(h, PatternRows(h), extras, filter);
}

std::string DataDir() { return VEMORA_TEST_DATA_DIR; }

Bytes ReadFileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty result, not an error.
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace vemora::png::test
