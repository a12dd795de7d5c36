#pragma once

#include "material/fields/MaterialFields.h"
#include "material/sandbox/MaterialRun.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Clocks for a material run. The real one; and one that a test scripts:
// each look reads the time and then moves it on by the step, counted in
// microseconds as a performance counter counts, so that no sum drifts.
namespace TestClock {
inline long long s_now = 0;
inline long long s_step = 0;
inline int s_looks = 0;

inline double Real() {
  ++s_looks;
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

// A material run as the program makes it: the material file that the test
// writes, read from data/ in a folder of the test's own, in a Lua state of
// its own, with the table readers of the program.
class SandboxFixture : public ::testing::Test {
public:
  static constexpr const char *kPath = "data/DefaultMaterial.mat.lua";

  static void WriteMaterial(const std::string &text) {
    std::ofstream(kPath, std::ios::binary) << text;
  }

  // A material file that gives the two paths and the given fields besides
  // ("color = { 1, 2, 3 }", say, or "" for none).
  static std::string MaterialWith(const std::string &moreFields) {
    return "return { vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl', " + moreFields + " }";
  }

protected:
  void SetUp() override {
    std::filesystem::create_directories("data");
    state_ = NewMaterialState();
    ASSERT_NE(state_, nullptr);
  }
  void TearDown() override {
    if (state_)
      lua_close(state_);
  }

  // Runs the material file; empty when its table was read into fields_,
  // otherwise why not.
  std::string Run(MaterialClock clock = TestClock::Real) {
    fields_ = MaterialFields();
    return RunMaterialFile(state_, kPath, clock, ReadMaterialFields, &fields_);
  }

  // Runs a file that must be refused, and says why; a file that is read
  // fails the test.
  std::string Refused(MaterialClock clock = TestClock::Real) {
    const std::string why = Run(clock);
    EXPECT_FALSE(why.empty()) << "the file was read";
    return why;
  }

  // Made before SetUp and removed after TearDown, which closes the state.
  ScratchFolder folder_;
  lua_State *state_ = nullptr;
  MaterialFields fields_;
};
