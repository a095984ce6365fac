#include "png_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vemora::png {

Input::Input(const std::uint8_t* data, std::size_t size) : pos_(data), end_(data + (data ? size : 0)) {}

Input::Input(int fd, std::uint8_t* block) : pos_(block), end_(block), fd_(fd), block_(block) {}

bool Input::Refill() {
  if (fd_ < 0 || read_error_ != 0) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, block_, kBlockSize);
    if (n > 0) {
      pos_ = block_;
      end_ = block_ + n;
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    read_error_ = errno;
    return false;
  }
}

std::size_t Input::Read(std::uint8_t* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && !Refill()) break;
    std::size_t k = static_cast<std::size_t>(end_ - pos_);
    if (k > n - done) k = n - done;
    std::memcpy(dst + done, pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

const std::uint8_t* Input::Peek(std::size_t max, std::size_t* size) {
  if (pos_ == end_ && !Refill()) {
    *size = 0;
    return nullptr;
  }
  const std::size_t k = static_cast<std::size_t>(end_ - pos_);
  *size = k < max ? k : max;
  return pos_;
}

}  // namespace vemora::png
