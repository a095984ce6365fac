#include <windows.h>

#include <cwchar>
#include <string>

#include "failure.h"
#include "point_file.h"
#include "windows_names.h"

namespace vemora {

const std::string_view kPathDelimiters = "\\/:";
// Names are UTF-8 (windows_names.h), where every byte of a character beyond
// ASCII is 0x80 or above: none stands for '\', '/', ':' or '.'.
const LeadByteTest kNameLeadByte = nullptr;

namespace {

constexpr char kStreamWriteError[] = "Stream write error";
// The attributes a replacement takes over from the file it replaces.
// ReplaceFileW carries them over itself; setting them first keeps them where
// a file system's ReplaceFileW does not. The archive bit is not among them:
// new content is not backed up.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Closes the handle it holds on every path out of a scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }
  // Closes now and reports the outcome, which for a written file may be the
  // first news of a failed write.
  bool Close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const BOOL ok = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok != 0;
  }

 private:
  HANDLE h_;
};

// Removes the temporary file unless it has taken the target's place.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { Remove(); }

  FileHandle handle;
  std::wstring name;

  void Remove() {
    handle.Close();
    if (!name.empty()) DeleteFileW(name.c_str());
    name.clear();
  }
  void Release() { name.clear(); }
};

[[noreturn]] void ThrowCannotCreate(const std::string& target, DWORD error) {
  throw Failure(CannotCreateFileMessage(target, static_cast<int>(error)));
}

// Writes all of `text` at the handle's position; false with GetLastError()
// set at the first failure.
bool WriteAll(HANDLE h, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t left = text.size() - done;
    const DWORD chunk = left > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(h, text.data() + done, chunk, &n, nullptr)) return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += n;
  }
  return true;
}

// The full name's folder with its trailing separator ("C:\Maps\", "C:\").
std::wstring FolderPrefix(const std::wstring& full) {
  const std::size_t at = full.find_last_of(L"\\/");
  return at == std::wstring::npos ? std::wstring() : full.substr(0, at + 1);
}

// The plain way: create the file or cut the existing one to nothing, then
// write it. Used only where the safe way cannot give what the plain way
// gives (see WritePointFile). `file` is the target already opened for
// writing, or empty; `attributes` those of the existing target (0: none).
void WriteInPlace(const std::string& target, const std::wstring& full, FileHandle& file,
                  DWORD attributes, std::string_view text) {
  if (!file) {
    // Read and write, shared with no one, as the file is while it is written.
    // A hidden or system file keeps being one (and is only then let through).
    const DWORD kept = attributes & kKeptAttributes;
    file.Reset(CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowCannotCreate(target, GetLastError());
  }
  const bool disk = GetFileType(file.get()) == FILE_TYPE_DISK;
  if (disk) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()))
      ThrowCannotCreate(target, GetLastError());
  }
  const bool written = WriteAll(file.get(), text) && (!disk || FlushFileBuffers(file.get()));
  if (!file.Close() || !written) throw Failure(kStreamWriteError);
}

// Creates a new, empty file with a name of its own beside the target, with
// the security a plain create there would give (the folder's inherited one).
HANDLE CreateTempFile(const std::wstring& prefix, std::wstring& name) {
  static unsigned counter = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long salt =
        (static_cast<unsigned long long>(now.QuadPart) << 20) ^
        (static_cast<unsigned long long>(GetCurrentProcessId()) << 8) ^ (++counter * 2654435761ULL);
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L"%012llx", salt & 0xffffffffffffULL);
    name = prefix + L".vemora-save-" + suffix + L".tmp";
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  name.clear();
  return INVALID_HANDLE_VALUE;
}

// Puts the written temporary file in the existing target's place, keeping
// the target's attributes and security. The target is either the old file or
// the new one afterwards; false (with the temporary file left for the caller
// to remove) when the old one is still in place.
bool ReplaceTarget(const std::wstring& full, const std::wstring& temp, DWORD attributes) {
  if (attributes & kKeptAttributes) SetFileAttributesW(temp.c_str(), attributes & kKeptAttributes);
  // With a backup name, ReplaceFileW keeps the old file under one of the two
  // names on every failure; without one, a failed last step could leave
  // neither.
  const std::wstring backup = temp.substr(0, temp.size() - 4) + L".bak";
  if (ReplaceFileW(full.c_str(), temp.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
    DeleteFileW(backup.c_str());
    return true;
  }
  if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old file went to the backup name and the new one could not follow
    // it in: the old one goes back.
    MoveFileExW(backup.c_str(), full.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  return false;
}

}  // namespace

// The file is replaced, never emptied first: the new text goes into a
// temporary file in the same folder, which is flushed to disk and then put in
// the target's place, so a failed write (a full disk) leaves the earlier file
// as it was. Wherever that way would not give what a plain write gives, the
// plain way is taken instead:
// - an existing file that may not be written (read-only, held open by
//   another program, a folder) fails as a plain create would, before
//   anything is touched;
// - devices, links and files with several names are written where they are;
// - a folder that refuses the temporary file, or a replacement that does not
//   go through, still lets a writable file be written in place.
void WritePointFile(const std::string& target, std::string_view text) {
  std::wstring wide, full;
  unsigned long error = 0;
  if (!windows::WideName(target, &wide, &error) || !windows::FullName(wide, &full, &error))
    ThrowCannotCreate(target, error);

  FileHandle existing;
  DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      // A missing folder, a name the file system refuses, or an existing file
      // that cannot be looked at: the plain way says which.
      WriteInPlace(target, full, existing, 0, text);
      return;
    }
    attributes = 0;  // none to keep
  } else {
    // Windows refuses to write a read-only file whoever asks; said here
    // before anything is opened, also where a privileged user would be let
    // through (a Unix file system under Wine, run as root).
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      ThrowCannotCreate(target, ERROR_ACCESS_DENIED);
    // Opening it as the plain create would asks the same questions (a folder,
    // the file's security, another program holding it) without changing it.
    existing.Reset(CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing) ThrowCannotCreate(target, GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(existing.get()) != FILE_TYPE_DISK ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !GetFileInformationByHandle(existing.get(), &info) || info.nNumberOfLinks > 1) {
      WriteInPlace(target, full, existing, attributes, text);
      return;
    }
  }

  TempFile temp;
  temp.handle.Reset(CreateTempFile(FolderPrefix(full), temp.name));
  if (!temp.handle) {
    // The folder refuses new files: a missing folder fails in the plain
    // create with the plain message, and an existing writable file is still
    // saved.
    WriteInPlace(target, full, existing, attributes, text);
    return;
  }

  const bool written = WriteAll(temp.handle.get(), text) && FlushFileBuffers(temp.handle.get());
  if (!temp.handle.Close() || !written) {
    temp.Remove();
    throw Failure(kStreamWriteError);
  }

  bool placed;
  if (existing) {
    // The replacement needs the target to itself.
    existing.Close();
    placed = ReplaceTarget(full, temp.name, attributes);
  } else {
    placed = MoveFileExW(temp.name.c_str(), full.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!placed) {
    // For instance another program opened the target meanwhile: the plain
    // way may still write it, and reports its own error if not.
    temp.Remove();
    WriteInPlace(target, full, existing, attributes, text);
    return;
  }
  temp.Release();
}

}  // namespace vemora
