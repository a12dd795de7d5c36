#pragma once

#include "graphics/Graphics.h"
#include "graphics/state/GraphicsState.h"
#include "material/state/ShaderState.h"
#include "tests/fakes/CallLog.h"
#include "tests/fakes/FakeD3D.h"
#include "tests/fakes/FakeWin32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// Starts every test with empty fakes and an empty renderer, and leaves the
// renderer empty again. Each test runs in a scratch directory of its own with
// an empty data/, so that what the material load finds does not depend on
// where the tests were started.
class RendererFixture : public ::testing::Test {
protected:
  void SetUp() override {
    CallLog::Reset();
    FakeWin32::Reset();
    FakeD3D::Reset();
    previous_ = std::filesystem::current_path();
    scratch_ = std::filesystem::temp_directory_path() /
               ("mygame-unit-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_ / "data");
    std::filesystem::current_path(scratch_);
  }
  void TearDown() override {
    CallLog::SetRecording(true);
    Graphics::ShutDown();
    FakeD3D::Reset();
    FakeWin32::Reset();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(scratch_);
  }

  static HWND Window() {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xB0B));
  }

  static void WriteMaterial(const std::string &text) {
    std::ofstream("data/DefaultMaterial.mat.lua", std::ios::binary) << text;
  }

  static std::vector<std::string> ReleasesAndUnbinds() {
    std::vector<std::string> found;
    for (const std::string &entry : CallLog::Entries())
      if (entry.rfind("Release(", 0) == 0 || entry == "SetVertexDeclaration(null)")
        found.push_back(entry);
    return found;
  }

private:
  std::filesystem::path previous_;
  std::filesystem::path scratch_;
};
