// The byte stream the reader parses: a block of memory, or an open map file
// read in fixed blocks so that the whole file is never held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "map_file.h"

namespace vemora::png {

class Input {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  // Reads from memory the caller keeps alive.
  Input(const std::uint8_t* data, std::size_t size);
  // Reads from an open file (not closed here); `block` must hold kBlockSize bytes.
  Input(MapFile* file, std::uint8_t* block);

  // Copies up to n bytes; fewer only at the end of the data or on a read error.
  std::size_t Read(std::uint8_t* dst, std::size_t n);
  // The next contiguous bytes, at most `max` of them, without consuming them;
  // empty (size 0) at the end of the data or on a read error.
  const std::uint8_t* Peek(std::size_t max, std::size_t* size);
  void Skip(std::size_t n) { pos_ += n; }

  // Bytes consumed from the start of the data.
  std::uint64_t Offset() const;
  // Goes back to `offset` (at most Offset()), forgetting an earlier read
  // error; false when the file cannot be positioned there.
  bool Rewind(std::uint64_t offset);

  // The system's code for a failed read, 0 if none.
  int read_error() const { return read_error_; }

 private:
  bool Refill();

  const std::uint8_t* begin_;  // memory: the data; file: the block
  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  MapFile* file_ = nullptr;
  std::uint8_t* block_ = nullptr;
  std::uint64_t block_offset_ = 0;  // file offset of block_[0]
  std::uint64_t memory_size_ = 0;
  int read_error_ = 0;
};

}  // namespace vemora::png
