// The byte stream the reader parses: a block of memory, or an open file read
// in fixed blocks so that the whole file is never held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vemora::png {

class Input {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  // Reads from memory the caller keeps alive.
  Input(const std::uint8_t* data, std::size_t size);
  // Reads from an open file descriptor (not closed here); `block` must hold
  // kBlockSize bytes.
  Input(int fd, std::uint8_t* block);

  // Copies up to n bytes; fewer only at the end of the data or on a read error.
  std::size_t Read(std::uint8_t* dst, std::size_t n);
  // The next contiguous bytes, at most `max` of them, without consuming them;
  // empty (size 0) at the end of the data or on a read error.
  const std::uint8_t* Peek(std::size_t max, std::size_t* size);
  void Skip(std::size_t n) { pos_ += n; }

  // errno of a failed read, 0 if none.
  int read_error() const { return read_error_; }

 private:
  bool Refill();

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  int fd_ = -1;
  std::uint8_t* block_ = nullptr;
  int read_error_ = 0;
};

}  // namespace vemora::png
