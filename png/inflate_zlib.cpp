/*
 * Inflates with zlib's own inflate(). MakeZlibInflater starts the stream; each Inflate call then
 * lends the caller's buffers to the kept z_stream, copies the advanced pointers and counts back,
 * and translates the return code. zlib checks the Adler-32 itself, so LeaveCheckToCaller keeps its
 * inherited false.
 */
#include <zlib.h>

#include <cstring>
#include <new>

#include "inflate.h"

namespace vemora::png {

namespace {

class ZlibInflater final : public Inflater {
 public:
  // Null allocator fields make inflateInit use zlib's default allocation.
  ZlibInflater() { std::memset(&zs_, 0, sizeof zs_); }
  ~ZlibInflater() override {
    if (open_) inflateEnd(&zs_);
  }
  // A copy would share zlib's internal state, and both destructors would free it.
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  int Init() {
    const int rc = inflateInit(&zs_);
    open_ = rc == Z_OK;
    return rc;
  }

  InflateStatus Inflate(InflateIo& io) override {
    zs_.next_in = const_cast<Bytef*>(io.next_in);
    zs_.avail_in = static_cast<uInt>(io.avail_in);
    zs_.next_out = io.next_out;
    zs_.avail_out = static_cast<uInt>(io.avail_out);
    const int rc = inflate(&zs_, Z_NO_FLUSH);
    io.next_in = zs_.next_in;
    io.avail_in = zs_.avail_in;
    io.next_out = zs_.next_out;
    io.avail_out = zs_.avail_out;
    switch (rc) {
      case Z_OK: return InflateStatus::kProgress;
      case Z_STREAM_END: return InflateStatus::kEnd;
      case Z_BUF_ERROR: return InflateStatus::kStuck;
      // Z_NEED_DICT lands here too, although it is positive: no dictionary is supplied.
      default:
        code_ = rc;
        return InflateStatus::kFailed;
    }
  }

  int zlib_code() const override { return code_; }

 private:
  z_stream zs_;
  bool open_ = false;
  int code_ = Z_OK;
};

}  // namespace

std::unique_ptr<Inflater> MakeZlibInflater(int* zlib_code) {
  std::unique_ptr<ZlibInflater> z(new (std::nothrow) ZlibInflater);
  if (!z) {
    *zlib_code = Z_MEM_ERROR;
    return nullptr;
  }
  const int rc = z->Init();
  if (rc != Z_OK) {
    *zlib_code = rc;
    return nullptr;
  }
  return z;
}

}  // namespace vemora::png
