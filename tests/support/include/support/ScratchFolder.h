#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A folder of a test's own, made under the temporary folder, which the test
// runs in: made and entered as the test sets up, left and removed with all
// it holds as it tears down. Its name is new each time, so that two runs of
// the tests on one machine never share one.
class ScratchFolder {
public:
  ScratchFolder() {
    previous_ = std::filesystem::current_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() /
          ("mygame-test-" + std::to_string(random()) + std::to_string(random()));
      if (std::filesystem::create_directory(candidate))
        path_ = candidate;
    }
    if (path_.empty()) {
      ADD_FAILURE() << "no scratch folder could be made";
      return;
    }
    std::filesystem::current_path(path_);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  ~ScratchFolder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path &Path() const {
    return path_;
  }

  // Writes a file of the folder, making the folders on its way.
  static void Write(const std::string &path, const std::string &bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
      std::filesystem::create_directories(parent);
    std::ofstream(path, std::ios::binary) << bytes;
  }

private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};
