#pragma once

#include "fields/MaterialFields.h"
#include "sandbox/MaterialRun.h"
#include "support/MaterialText.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Clocks for a material run, none of them the machine's wall clock: a run's
// outcome must not depend on how fast the machine is, or what else runs.
//   Still: time stands still, for runs whose time is not the case, so the
//     other bounds alone decide.
//   Cpu: this thread's own CPU time, for a run stopped by time as
//     the program's is; other work on the machine does not move it.
//   Scripted: each look reads the time, then moves it on by the step, in
//     whole microseconds as a performance counter counts, so no sum drifts.
namespace TestClock {
inline long long s_now = 0;
inline long long s_step = 0;
inline int s_looks = 0;

inline double Still() {
  ++s_looks;
  return 5.0;
}
inline double Cpu() {
  ++s_looks;
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
inline double Scripted() {
  ++s_looks;
  const long long now = s_now;
  s_now += s_step;
  return static_cast<double>(now) / 1e6;
}
// A clock that starts at 5 s and moves so many seconds at each look.
inline MaterialClock Stepping(double step) {
  s_now = 5000000;
  s_step = static_cast<long long>(step * 1e6 + 0.5);
  s_looks = 0;
  return Scripted;
}
} // namespace TestClock

// A material run as the program makes it, in a Lua state of its own, with
// the table readers of the program: of a material's text, named as the
// material file is; or, where the case is about the file, of the material
// file in data/ of a folder of the test's own.
class SandboxFixture : public ::testing::Test {
public:
  static constexpr const char *kPath = "data/DefaultMaterial.mat.lua";

  // The text that Run runs, as the material file's, without a file.
  void UseMaterialText(const std::string &text) {
    text_ = text;
  }

  // The material as a file on disk, read as the program reads it; with no
  // text, the folder without the file.
  void WriteMaterialFile(const char *text = nullptr) {
    if (!folder_) {
      folder_.emplace();
      std::filesystem::create_directories("data");
    }
    if (text)
      ScratchFolder::Write(kPath, text);
    onDisk_ = true;
  }

protected:
  void SetUp() override {
    state_ = NewMaterialState();
    ASSERT_NE(state_, nullptr);
  }
  void TearDown() override {
    if (state_)
      lua_close(state_);
  }

  // Runs the material; empty when its table was read into fields_,
  // otherwise why not.
  std::string Run(MaterialClock clock = TestClock::Still) {
    fields_ = MaterialFields();
    return onDisk_ ? RunMaterialFile(state_, kPath, clock, ReadMaterialFields, &fields_)
                   : RunMaterialText(state_, kPath, text_, clock, ReadMaterialFields, &fields_);
  }

  // Runs a file that must be refused, and says why; a file that is read
  // fails the test.
  std::string Refused(MaterialClock clock = TestClock::Still) {
    const std::string why = Run(clock);
    EXPECT_FALSE(why.empty()) << "the file was read";
    return why;
  }

  lua_State *state_ = nullptr;
  MaterialFields fields_;

private:
  std::string text_;
  bool onDisk_ = false;
  std::optional<ScratchFolder> folder_;
};
