/*
 * Runs test bodies in forked child processes, so that giving up root, changing the folder or
 * capping file sizes cannot leak into the test process. Each Run function fills one field of a
 * ChildSetup and hands it to RunInChild, which brings the body's text back through a pipe and
 * turns the child's exit code into an Outcome. The file helpers wrap chmod, stat and open. Where
 * POSIX has no counterpart, as for share modes and drive letters, the function gives a reason with
 * an empty result.
 */
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "test_system.h"

namespace vemora::test {

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

constexpr char kNoShareModes[] =
    "POSIX files have no share modes: any program may open a file that another holds open";

// The defaults change nothing, so a caller sets only what it needs. `folder` is borrowed and must
// outlive the RunInChild call.
struct ChildSetup {
  bool unprivileged = false;
  const char* folder = nullptr;
  rlim_t file_size_limit = RLIM_INFINITY;
};

// Runs `body` in a child process and returns its text. The wait is bounded;
// a hung child is killed and the test fails.
Outcome RunInChild(const std::function<std::string()>& body, const ChildSetup& setup) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return {"no pipe", ""};
  }
  // The child works on a copy of memory: what `body` writes to captured variables is lost, and
  // only its returned string comes back.
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork";
    return {"no fork", ""};
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (setup.unprivileged && ::geteuid() == 0) {
      // The user id goes last, since without root the process may no longer change its groups.
      // Code 3 is the one the parent reports as a reason to skip.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(3);
      }
    }
    if (setup.folder && ::chdir(setup.folder) != 0) ::_exit(4);
    // By default SIGXFSZ would kill the child at the limit; ignored, it leaves write to fail with
    // EFBIG, which `body` can observe.
    if (setup.file_size_limit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{setup.file_size_limit, setup.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(5);
    }
    std::string out;
    // An escaping exception would unwind into the child's copy of the test runner, so it becomes
    // text here.
    try {
      out = body();
    } catch (...) {
      out = "unexpected exception";
    }
    std::size_t done = 0;
    // A write may take only part of the text, so each round goes on from `done`.
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(6);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  Outcome result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool eof = false;
  // The pipe is drained before waitpid: a child with more text than the pipe holds would otherwise
  // block in write and never exit. The deadline covers the whole read, not each chunk.
  while (!eof) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) {
      eof = n == 0 || errno != EINTR;
    } else {
      result.output.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fds[0]);
  if (!eof) {
    ::kill(pid, SIGKILL);
    ADD_FAILURE() << "child did not finish in time";
  }
  // Reaps the child in either case. One killed above has no exit code and lands in the failure
  // branch below.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    result.why_not = "cannot run a child without root's file permission overrides";
  } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    ADD_FAILURE() << "child ended with status " << status;
    result.why_not = "the child failed";
  }
  return result;
}

}  // namespace

bool OnWindows() { return false; }

std::string MakeTestFolder() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/vemora-test-XXXXXX";
  if (!::mkdtemp(pattern)) {
    ADD_FAILURE() << "mkdtemp";
    return {};
  }
  // The real name, since failure messages carry the absolute name that the
  // current directory gives.
  char real[PATH_MAX];
  if (!::realpath(pattern, real)) {
    ADD_FAILURE() << "realpath";
    return pattern;
  }
  // Open to an unprivileged child as well.
  EXPECT_EQ(::chmod(real, 0777), 0);
  return real;
}

void RemoveTestFolder(const std::string& folder) {
  if (folder.empty()) return;
  // Give back write permission wherever a test took it away, then remove.
  std::error_code ec;
  ::chmod(folder.c_str(), 0777);
  // A folder gets its permissions back before increment descends into it. symlink_status does not
  // follow links, so chmod never reaches a link's target outside the folder.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::directory) ::chmod(it->path().c_str(), 0777);
  }
  fs::remove_all(folder, ec);
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

Outcome RunUnprivileged(const std::function<std::string()>& body) {
  ChildSetup setup;
  setup.unprivileged = true;
  return RunInChild(body, setup);
}

Outcome RunInFolder(const std::string& folder, const std::function<std::string()>& body) {
  ChildSetup setup;
  setup.folder = folder.c_str();
  return RunInChild(body, setup);
}

Outcome RunWithFileSizeLimit(unsigned long bytes, const std::function<std::string()>& body) {
  ChildSetup setup;
  setup.file_size_limit = bytes;
  return RunInChild(body, setup);
}

std::string MakeReadOnly(const std::string& path) {
  if (::chmod(path.c_str(), 0444) != 0) return std::string("chmod: ") + std::strerror(errno);
  return "";
}

bool IsReadOnly(const std::string& path) {
  struct stat st {};
  // The mode must match exactly: 0644 and 0400 both give false, as does a missing file.
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == 0444;
}

std::string MakeFolderRefuseNewFiles(const std::string& folder) {
  if (::chmod(folder.c_str(), 0555) != 0) return std::string("chmod: ") + std::strerror(errno);
  return "";
}

std::unique_ptr<HeldFile> HoldWithoutSharing(const std::string&, std::string* why_not) {
  *why_not = kNoShareModes;
  return nullptr;
}

int OpenAsAnotherProgram(const std::string&, bool, std::string* why_not) {
  *why_not = kNoShareModes;
  return 0;
}

int PlainCreateError(const std::string& path) {
  // O_EXCL refuses an existing name with EEXIST, so the unlink below removes only a file made
  // here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(path.c_str());
  return 0;
}

std::string UnusedDrive(std::string* why_not) {
  *why_not = "drive letters are Windows's; POSIX names have one root";
  return "";
}

}  // namespace vemora::test
