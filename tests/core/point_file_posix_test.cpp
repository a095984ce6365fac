// The point list file on POSIX systems: what a save keeps of the file it
// replaces (permission bits, owner, links) and how it treats a shared
// folder. These are POSIX notions, so this file is built there only; on
// Windows the replaced file's attributes are kept (point_file_windows_test.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "point_file_fixture.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

void MakeFileWithMode(const std::string& path, std::string_view content, mode_t mode) {
  MakeFile(path, content);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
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
    MakeFileWithMode(target, "old", mode);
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
  MakeFileWithMode(Path("maps/real.txt"), "old", 0640);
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

TEST_F(PointFileTest, StickyFolderStillSavesAnotherUsersWritableFile) {
  // In a sticky folder a file of another user can neither be given back to
  // its owner nor be renamed over; the plain way needs just write permission
  // on the file.
  const std::string folder = Path("shared");
  ASSERT_TRUE(fs::create_directory(folder));
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  const std::string target = folder + "/route.txt";
  MakeFileWithMode(target, "earlier\r\n", 0666);

  const test::Outcome r = test::RunUnprivileged([target] { return Save(target, "1.0 2.0\r\n"); });
  if (!r.why_not.empty()) GTEST_SKIP() << r.why_not;

  EXPECT_EQ(r.output, "");
  EXPECT_EQ(ReadFile(target), "1.0 2.0\r\n");
  EXPECT_EQ(Entries(folder), std::set<std::string>{"route.txt"});
}

}  // namespace
}  // namespace vemora
