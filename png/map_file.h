// The map file as the reader sees it: opened for reading only, with others
// allowed to read it but not to write it meanwhile, read in blocks, and read
// again from an earlier offset when the image data has to be inflated anew.
// One implementation per system (map_file_posix.cpp, map_file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vemora::png {

class MapFile {
 public:
  // The open file, or nullptr with *os_error set to the system's error code
  // (errno on POSIX systems, GetLastError() on Windows). `path` is bytes on
  // POSIX systems and UTF-8 on Windows. A folder does not open as a map file.
  static std::unique_ptr<MapFile> Open(const char* path, int* os_error);
  ~MapFile();
  MapFile(const MapFile&) = delete;
  MapFile& operator=(const MapFile&) = delete;

  // Reads up to n bytes (n > 0): the count read, 0 at the end of the file,
  // or -1 with *os_error set.
  std::ptrdiff_t Read(std::uint8_t* dst, std::size_t n, int* os_error);
  // Goes on reading at `offset` bytes from the start; false with *os_error set.
  bool Seek(std::uint64_t offset, int* os_error);

  // The system's description of an error code that these functions set, in
  // the user's language, without trailing blanks, line breaks and full stops.
  static std::string SystemText(int os_error);

 private:
  explicit MapFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // a file descriptor, or a Windows HANDLE
};

}  // namespace vemora::png
