#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "map_file.h"

namespace vemora::png {

// POSIX has no share modes: others can write the file while it is read.
// The reader never trusts what it read earlier, so that only changes which
// failure (if any) a file that changes underneath it gets.
std::unique_ptr<MapFile> MapFile::Open(const char* path, int* os_error) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *os_error = errno;
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    *os_error = EISDIR;
    return nullptr;
  }
  std::unique_ptr<MapFile> file(new (std::nothrow) MapFile(fd));
  if (!file) {
    ::close(fd);
    *os_error = ENOMEM;
  }
  return file;
}

MapFile::~MapFile() { ::close(static_cast<int>(handle_)); }

std::ptrdiff_t MapFile::Read(std::uint8_t* dst, std::size_t n, int* os_error) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), dst, n);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    *os_error = errno;
    return -1;
  }
}

bool MapFile::Seek(std::uint64_t offset, int* os_error) {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    *os_error = errno;
    return false;
  }
  return true;
}

std::string MapFile::SystemText(int os_error) {
  std::string s = std::strerror(os_error);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' ' || s.back() == '.')) s.pop_back();
  return s;
}

}  // namespace vemora::png
