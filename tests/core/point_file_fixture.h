// The point file tests' folder of their own and small file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "failure.h"
#include "point_file.h"
#include "test_system.h"

namespace vemora {

// Names are spelled as the program spells them (test_system.h).
inline std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(test::FsPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void MakeFile(const std::string& path, std::string_view content) {
  std::ofstream out(test::FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(test::FsPath(dir)))
    names.insert(test::NameOf(e.path().filename()));
  return names;
}

// The save's outcome: "" when it worked, else the failure's message.
inline std::string Save(const std::string& target, std::string_view text) {
  try {
    WritePointFile(target, text);
    return "";
  } catch (const Failure& f) {
    return f.what();
  }
}

class PointFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTestFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { test::RemoveTestFolder(dir_); }

  std::string Path(const std::string& name) const { return test::Join(dir_, name); }

  std::string dir_;
};

}  // namespace vemora
