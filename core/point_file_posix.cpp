#include "point_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "failure.h"

namespace vemora {

const std::string_view kPathDelimiters = "/";
// Names are bytes here; in the multibyte encodings in use (UTF-8 above all)
// no byte of a character stands for '/' or '.'.
const LeadByteTest kNameLeadByte = nullptr;

namespace {

constexpr char kStreamWriteError[] = "Stream write error";
// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

// Closes the descriptor it holds on every path out of a scope.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  // Closes now and reports the outcome, which for a written file may be the
  // first news of a failed write.
  bool Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// Removes the temporary file unless the rename has taken it over.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { Remove(); }

  FileHandle handle;
  std::string name;

  void Remove() {
    handle.Close();
    if (!name.empty()) ::unlink(name.c_str());
    name.clear();
  }
  void Release() { name.clear(); }
};

[[noreturn]] void ThrowCannotCreate(const std::string& target, int errnum) {
  throw Failure(CannotCreateFileMessage(target, errnum));
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links from `target` to the name of the file a plain open
// would write: the save must replace that file, not the link. A missing end
// of the chain is fine (the file is then created there, as open would).
// Returns an errno value when the chain cannot be followed, 0 otherwise.
int ResolveLinks(const std::string& target, std::string& path) {
  path = target;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    if (hops == kMaxLinkHops) return ELOOP;
    std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    if (link.empty()) return ENOENT;
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
}

// Writes all of `text` at the descriptor's position, resuming after short
// writes and interrupted calls. Returns the bytes written; stops at the first
// error with errno set.
std::size_t WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// fsync, except where the file kind has nothing to flush.
bool Flush(int fd) {
  return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// The plain way: create or truncate the file itself, then write it. Used only
// where the safe way cannot keep what the plain way gives (see WritePointFile).
// `fd` is the target already opened for writing, or empty.
void WriteInPlace(const std::string& target, const std::string& path, FileHandle& fd,
                  std::string_view text) {
  if (!fd) {
    fd.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) ThrowCannotCreate(target, errno);
  }
  struct stat st;
  const bool regular = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  if (regular && ::ftruncate(fd.get(), 0) != 0) ThrowCannotCreate(target, errno);
  const bool written = WriteAll(fd.get(), text) == text.size() && (!regular || Flush(fd.get()));
  if (!fd.Close() || !written) throw Failure(kStreamWriteError);
}

// Creates a new, empty file with a name of its own in `folder`, with the
// permissions a plain create would give (0666 less the umask).
int CreateTempFile(const std::string& folder, std::string& name) {
  static unsigned counter = 0;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long salt =
        (static_cast<unsigned long long>(now.tv_nsec) << 20) ^
        (static_cast<unsigned long long>(::getpid()) << 8) ^ (++counter * 2654435761ULL);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%012llx", salt & 0xffffffffffffULL);
    name = folder + "/.vemora-save-" + suffix + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) name.clear();
      return fd;
    }
  }
  name.clear();
  errno = EEXIST;
  return -1;
}

}  // namespace

// The file is replaced, never emptied first: the new text goes into a
// temporary file in the same folder, which is flushed to disk and then renamed
// over the target, so a failed write (a full disk) leaves the earlier file as
// it was. Wherever that way would not give what a plain truncating write
// gives, the plain way is taken instead:
// - links: the file at the end of a symbolic link chain is replaced, the
//   link stays; a file with several hard links is written in place so that
//   all its names see the new text;
// - an existing file that may not be written fails as a plain open would,
//   before anything is touched; one that may be written but cannot be
//   replaced (the folder refuses the temporary file or the rename, or its
//   owner cannot be kept) is written in place;
// - the replacement keeps the earlier file's permission bits and owner.
void WritePointFile(const std::string& target, std::string_view text) {
  std::string path;
  if (const int err = ResolveLinks(target, path)) ThrowCannotCreate(target, err);

  FileHandle existing;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    // Opening without O_TRUNC asks the same question a truncating open
    // would (permissions, read-only mounts, immutable files, root's
    // overrides) without changing the file.
    existing.Reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!existing) ThrowCannotCreate(target, errno);
    if (::fstat(existing.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
      // Devices, pipes and shared inodes are written where they are.
      WriteInPlace(target, path, existing, text);
      return;
    }
  }

  TempFile temp;
  temp.handle.Reset(CreateTempFile(FolderOf(path), temp.name));
  if (!temp.handle) {
    // The folder refuses new files: a missing folder or one without write
    // permission fails in the plain open with the plain message, and an
    // existing writable file is still saved.
    WriteInPlace(target, path, existing, text);
    return;
  }

  if (existing) {
    struct stat made;
    if (::fstat(temp.handle.get(), &made) != 0) {
      temp.Remove();
      WriteInPlace(target, path, existing, text);
      return;
    }
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(temp.handle.get(), st.st_uid, st.st_gid) != 0) {
      temp.Remove();
      WriteInPlace(target, path, existing, text);
      return;
    }
    // After fchown, which clears set-id bits.
    if (::fchmod(temp.handle.get(), st.st_mode & 07777) != 0) {
      temp.Remove();
      WriteInPlace(target, path, existing, text);
      return;
    }
  }

  const bool written = WriteAll(temp.handle.get(), text) == text.size() && Flush(temp.handle.get());
  if (!temp.handle.Close() || !written) {
    temp.Remove();
    throw Failure(kStreamWriteError);
  }

  if (::rename(temp.name.c_str(), path.c_str()) != 0) {
    // For instance a sticky folder where the file belongs to someone else:
    // the plain way may still write it, and reports its own error if not.
    temp.Remove();
    WriteInPlace(target, path, existing, text);
    return;
  }
  temp.Release();
  existing.Close();

  // Make the rename itself durable; the new text is already safe on disk and
  // a folder that cannot be flushed does not make the save fail.
  FileHandle folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

}  // namespace vemora
