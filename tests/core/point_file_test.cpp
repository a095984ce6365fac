// The point list file: its name and how it is written, including the ways a
// save fails. Tests that need file permissions to count run in a child process
// that gives up root first, since root ignores them.
#include "point_file.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "failure.h"
#include "point_list.h"
#include "world.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

struct NameCase {
  const char* name;
  const char* written;
};

TEST(ReplaceExtension, WindowsDelimiters) {
  const NameCase cases[] = {
      {"C:\\Maps\\route", "C:\\Maps\\route.txt"},
      {"C:\\Maps\\route.txt", "C:\\Maps\\route.txt"},
      {"C:\\Maps\\route.TXT", "C:\\Maps\\route.txt"},
      {"C:\\Maps\\route.csv", "C:\\Maps\\route.txt"},
      {"C:\\Maps\\my.route.old", "C:\\Maps\\my.route.txt"},
      {"C:\\Maps\\route.", "C:\\Maps\\route.txt"},
      {"C:\\Maps.old\\route", "C:\\Maps.old\\route.txt"},
      {"C:route", "C:route.txt"},
      {".route", ".txt"},
      // '/' is an ordinary character there.
      {"C:\\Maps\\a/b.c", "C:\\Maps\\a/b.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.name, ".txt", "\\:"), c.written) << c.name;
  }
}

TEST(ReplaceExtension, LinuxDelimiter) {
  const NameCase cases[] = {
      {"/home/u/route", "/home/u/route.txt"},
      {"/home/u/route.txt", "/home/u/route.txt"},
      {"/home/u/route.TXT", "/home/u/route.txt"},
      {"/home/u/route.csv", "/home/u/route.txt"},
      {"/home/u/my.route.old", "/home/u/my.route.txt"},
      {"/home/u/route.", "/home/u/route.txt"},
      {"/home/u/maps.old/route", "/home/u/maps.old/route.txt"},
      {"/a/.hidden", "/a/.txt"},
      {".route", ".txt"},
      {"route", "route.txt"},
      {"route.", "route.txt"},
      {"maps/", "maps/.txt"},
      {"", ".txt"},
      // Neither '\' nor ':' delimits here, so the dot after them still counts.
      {"/home/u/a.b\\c", "/home/u/a.txt"},
      {"/home/u/C:x.csv", "/home/u/C:x.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.name, ".txt"), c.written) << c.name;
    EXPECT_EQ(ReplaceExtension(c.name, ".txt", "/"), c.written) << c.name;
  }
}

// ---------------------------------------------------------------------------

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakeFile(const std::string& path, std::string_view content, mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << path;
  }
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// The save's outcome: "" when it worked, else the failure's message.
std::string Save(const std::string& target, std::string_view text) {
  try {
    WritePointFile(target, text);
    return "";
  } catch (const Failure& f) {
    return f.what();
  }
}

struct ChildResult {
  bool ran = false;     // false: the child could not set itself up
  std::string output;   // what the child's body returned
};

// Runs `body` in a child process and returns its text. With `unprivileged`,
// a root child first becomes nobody so that file permissions apply to it.
// The wait is bounded; a hung child is killed and the test fails.
ChildResult RunInChild(const std::function<std::string()>& body, bool unprivileged) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork";
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(3);
      }
    }
    std::string out;
    try {
      out = body();
    } catch (...) {
      out = "unexpected exception";
    }
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool eof = false;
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
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.ran = true;
  } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 3)) {
    ADD_FAILURE() << "child ended with status " << status;
  }
  return result;
}

class PointFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vemora-point-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The real name, since failure messages carry the absolute name that the
    // current directory gives.
    char real[PATH_MAX];
    ASSERT_NE(::realpath(pattern, real), nullptr);
    dir_ = real;
    // Open to the unprivileged child as well.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  }

  void TearDown() override {
    // Give back write permission wherever a test took it away, then remove.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->symlink_status(ec).type() == fs::file_type::directory) {
        ::chmod(it->path().c_str(), 0777);
      }
    }
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs `body` as an unprivileged user; skips when that cannot be arranged.
  std::string RunUnprivileged(const std::function<std::string()>& body) {
    const ChildResult r = RunInChild(body, true);
    if (!r.ran) {
      skipped_ = true;
      return "";
    }
    return r.output;
  }

  std::string dir_;
  bool skipped_ = false;
};

#define SKIP_IF_NO_UNPRIVILEGED_CHILD() \
  if (skipped_) GTEST_SKIP() << "cannot run a child without root's file permission overrides"

TEST_F(PointFileTest, WritesWorkedExampleBytes) {
  PointList list;
  list.Append(PointLine({-2000, 1500}));
  list.Append(PointLine({600, -250}));
  const std::string target = Path("route.txt");

  ASSERT_EQ(Save(target, list.Text()), "");

  const std::string expected(
      "\x2D\x32\x30\x30\x30\x2E\x30\x20\x31\x35\x30\x30\x2E\x30\x0D\x0A"
      "\x36\x30\x30\x2E\x30\x20\x2D\x32\x35\x30\x2E\x30\x0D\x0A",
      30);
  EXPECT_EQ(ReadFile(target), expected);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
}

TEST_F(PointFileTest, EmptyListWritesZeroBytesAndCutsAnExistingFile) {
  const std::string fresh = Path("fresh.txt");
  const std::string old = Path("old.txt");
  MakeFile(old, "1.0 2.0\r\n3.0 4.0\r\n");

  ASSERT_EQ(Save(fresh, PointList().Text()), "");
  ASSERT_EQ(Save(old, ""), "");

  EXPECT_EQ(ReadFile(fresh), "");
  EXPECT_EQ(ReadFile(old), "");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"fresh.txt", "old.txt"}));
}

TEST_F(PointFileTest, ReplacesAnExistingFileByteForByte) {
  const std::string target = Path("route.txt");
  MakeFile(target, std::string(5000, 'x'));
  // No newline translation in either direction, and nothing stops at a NUL.
  const std::string text("0.0 0.0\r\n\n\r\0-2.0 4.0\r\n", 22);

  ASSERT_EQ(Save(target, text), "");

  EXPECT_EQ(ReadFile(target), text);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
}

TEST_F(PointFileTest, NewFileTakesTheUmask) {
  const mode_t saved = ::umask(027);
  const std::string result = Save(Path("route.txt"), "1.0 1.0\r\n");
  ::umask(saved);
  ASSERT_EQ(result, "");
  EXPECT_EQ(ModeOf(Path("route.txt")) & 07777, 0640u);
}

TEST_F(PointFileTest, KeepsPermissionBitsOfTheReplacedFile) {
  for (const mode_t mode : {0600u, 0640u, 0664u, 0755u}) {
    const std::string target = Path("route.txt");
    MakeFile(target, "old", mode);
    ASSERT_EQ(Save(target, "new"), "");
    EXPECT_EQ(ModeOf(target) & 07777, mode) << std::oct << mode;
    EXPECT_EQ(ReadFile(target), "new");
  }
}

TEST_F(PointFileTest, KeepsOwnerOfTheReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  const std::string target = Path("route.txt");
  MakeFile(target, "old");
  ASSERT_EQ(::chown(target.c_str(), kNobody, kNoGroup), 0);

  ASSERT_EQ(Save(target, "new"), "");

  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNoGroup);
  EXPECT_EQ(ReadFile(target), "new");
}

TEST_F(PointFileTest, WritesThroughSymbolicLinks) {
  ASSERT_TRUE(fs::create_directory(Path("maps")));
  MakeFile(Path("maps/real.txt"), "old", 0640);
  // A chain: link.txt -> maps/hop.txt -> real.txt (relative to its folder).
  fs::create_symlink("real.txt", Path("maps/hop.txt"));
  fs::create_symlink("maps/hop.txt", Path("link.txt"));
  // A dangling link: the save creates the file it names.
  fs::create_symlink("maps/later.txt", Path("dangling.txt"));

  ASSERT_EQ(Save(Path("link.txt"), "new\r\n"), "");
  ASSERT_EQ(Save(Path("dangling.txt"), "made\r\n"), "");

  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
  EXPECT_TRUE(fs::is_symlink(Path("maps/hop.txt")));
  EXPECT_TRUE(fs::is_symlink(Path("dangling.txt")));
  EXPECT_EQ(fs::read_symlink(Path("link.txt")), "maps/hop.txt");
  EXPECT_EQ(ReadFile(Path("maps/real.txt")), "new\r\n");
  EXPECT_EQ(ModeOf(Path("maps/real.txt")) & 07777, 0640u);
  EXPECT_EQ(ReadFile(Path("maps/later.txt")), "made\r\n");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"maps", "link.txt", "dangling.txt"}));
  EXPECT_EQ(Entries(Path("maps")), (std::set<std::string>{"real.txt", "hop.txt", "later.txt"}));
}

TEST_F(PointFileTest, WritesThroughHardLinks) {
  MakeFile(Path("a.txt"), "old");
  fs::create_hard_link(Path("a.txt"), Path("b.txt"));

  ASSERT_EQ(Save(Path("a.txt"), "new"), "");

  EXPECT_EQ(ReadFile(Path("b.txt")), "new");
  EXPECT_TRUE(fs::equivalent(Path("a.txt"), Path("b.txt")));
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"a.txt", "b.txt"}));
}

// Longer than a name may be; the temporary file's own name is short.
const std::string kLongNameText = std::string(300, 'n') + ".txt";
const char* const kLongName = kLongNameText.c_str();

struct CreateFailureCase {
  const char* what;
  std::function<void(const std::string& dir)> setup;
  const char* target;       // relative to the test folder
  const char* system_text;  // the cleaned system description
};

TEST_F(PointFileTest, CannotCreateReportsTheAbsoluteNameAndSystemText) {
  const CreateFailureCase cases[] = {
      {"missing folder", [](const std::string&) {}, "no/such/route.txt",
       "No such file or directory"},
      {"a folder of that name", [](const std::string& d) { fs::create_directory(d + "/route.txt"); },
       "route.txt", "Is a directory"},
      {"a file where a folder should be", [](const std::string& d) { MakeFile(d + "/plain", "x"); },
       "plain/route.txt", "Not a directory"},
      {"a link to itself", [](const std::string& d) { fs::create_symlink("loop.txt", d + "/loop.txt"); },
       "loop.txt", "Too many levels of symbolic links"},
      {"a name too long", [](const std::string&) {}, kLongName, "File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sub = Path(std::string("case-") + std::to_string(&c - cases));
    ASSERT_TRUE(fs::create_directory(sub));
    c.setup(sub);
    const auto before = Entries(sub);
    const std::string target = sub + "/" + c.target;

    EXPECT_EQ(Save(target, "1.0 1.0\r\n"),
              std::string("Cannot create file \"") + target + "\". " + c.system_text);
    EXPECT_EQ(Entries(sub), before);
  }
}

TEST_F(PointFileTest, CannotCreateMakesARelativeNameAbsolute) {
  const std::string dir = dir_;
  const ChildResult r = RunInChild(
      [dir] {
        if (::chdir(dir.c_str()) != 0) return std::string("chdir failed");
        return Save("missing/../missing/route.txt", "");
      },
      false);
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.output, "Cannot create file \"" + dir_ + "/missing/route.txt\". No such file or directory");
}

TEST_F(PointFileTest, ReadOnlyTargetFailsAndStaysUnchanged) {
  // The folder itself is writable, so only the file's own permission stops
  // the save, as it stops a plain truncating open.
  const std::string target = Path("route.txt");
  MakeFile(target, "earlier\r\n", 0444);

  const std::string out = RunUnprivileged([target] { return Save(target, "new\r\n"); });
  SKIP_IF_NO_UNPRIVILEGED_CHILD();

  EXPECT_EQ(out, "Cannot create file \"" + target + "\". Permission denied");
  EXPECT_EQ(ErrorBoxText(out), "Cannot create file \"" + target + "\". Permission denied.");
  EXPECT_EQ(ReadFile(target), "earlier\r\n");
  EXPECT_EQ(ModeOf(target) & 07777, 0444u);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});

  // A later save under another name works.
  const std::string other = Path("other.txt");
  EXPECT_EQ(RunUnprivileged([other] { return Save(other, "new\r\n"); }), "");
  EXPECT_EQ(ReadFile(other), "new\r\n");
}

TEST_F(PointFileTest, ReadOnlyFolderStillSavesAWritableFileInPlace) {
  const std::string folder = Path("locked");
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string target = folder + "/route.txt";
  MakeFile(target, "a much longer earlier text\r\n", 0666);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::string fresh = folder + "/fresh.txt";

  const std::string out = RunUnprivileged([target, fresh] {
    return Save(target, "9.0 9.0\r\n") + "|" + Save(fresh, "9.0 9.0\r\n");
  });
  SKIP_IF_NO_UNPRIVILEGED_CHILD();

  EXPECT_EQ(out, "|Cannot create file \"" + fresh + "\". Permission denied");
  EXPECT_EQ(ReadFile(target), "9.0 9.0\r\n");
  EXPECT_EQ(Entries(folder), std::set<std::string>{"route.txt"});
}

TEST_F(PointFileTest, StickyFolderStillSavesAnotherUsersWritableFile) {
  // In a sticky folder a file of another user can neither be given back to
  // its owner nor be renamed over; the plain way needs just write permission
  // on the file.
  const std::string folder = Path("shared");
  ASSERT_TRUE(fs::create_directory(folder));
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  const std::string target = folder + "/route.txt";
  MakeFile(target, "earlier\r\n", 0666);

  const std::string out = RunUnprivileged([target] { return Save(target, "1.0 2.0\r\n"); });
  SKIP_IF_NO_UNPRIVILEGED_CHILD();

  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFile(target), "1.0 2.0\r\n");
  EXPECT_EQ(Entries(folder), std::set<std::string>{"route.txt"});
}

TEST_F(PointFileTest, FullDiskKeepsTheEarlierFile) {
  // A file size limit makes writes past 10 bytes fail with EFBIG, as a full
  // disk makes them fail with ENOSPC.
  const std::string target = Path("route.txt");
  MakeFile(target, "-1.0 -1.0\r\n", 0640);
  const std::string fresh = Path("fresh.txt");
  PointList list;
  list.Append(PointLine({-2000, 1500}));
  list.Append(PointLine({600, -250}));
  const std::string text = list.Text();

  const ChildResult r = RunInChild(
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10, 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        return Save(target, text) + "|" + Save(fresh, text);
      },
      false);

  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.output, "Stream write error|Stream write error");
  EXPECT_EQ(ReadFile(target), "-1.0 -1.0\r\n");
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  // Neither a cut-short new file nor a temporary one is left behind.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"route.txt"});
}

}  // namespace
}  // namespace vemora
