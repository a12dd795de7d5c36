#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The folder that a fuzzer runs in, entered for the whole run and removed
// at its end. Under tests/fuzz/run, whose TMPDIR is a folder of the run's
// own, it is that folder's `name`: the same path at each run of a seed, so
// that what the program says of its folder (in its messages, measured in a
// box) is the same and the run repeats. Run by hand, it is made afresh.
inline const std::string &EnterFuzzFolder(const char *name) {
  static std::string folder;
  const char *temporary = std::getenv("TMPDIR");
  const std::string root = temporary && *temporary ? temporary : "/tmp";
  folder = root + "/" + name;
  if (mkdir(folder.c_str(), 0700) != 0) {
    std::string pattern = root + "/" + name + "-XXXXXX";
    std::vector<char> made(pattern.begin(), pattern.end());
    made.push_back('\0');
    if (!mkdtemp(made.data())) {
      std::fprintf(stderr, "%s: no folder to run in under %s\n", name, root.c_str());
      std::abort();
    }
    folder = made.data();
  }
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  if (chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot enter %s\n", name, folder.c_str());
    std::abort();
  }
  return folder;
}
