#pragma once

#include "fakes/CallLog.h"
#include "fakes/FakeD3D.h"
#include "fakes/FakeWin32.h"
#include "graphics/Graphics.h"
#include "shared/SharedState.h"
#include "support/ScratchFolder.h"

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
    std::filesystem::create_directories("data");
  }
  void TearDown() override {
    CallLog::SetRecording(true);
    Graphics::ShutDown();
    FakeD3D::Reset();
    FakeWin32::Reset();
  }

  static HWND Window() {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xB0B));
  }

  static void WriteMaterial(const std::string &text) {
    std::ofstream("data/DefaultMaterial.mat.lua", std::ios::binary) << text;
  }

  // The constant table that the fakes made last for the profile, or none.
  static FakeD3D::ConstantTable *Constants(const char *profile) {
    const auto found = FakeD3D::state.constantTables.find(profile);
    return found == FakeD3D::state.constantTables.end() ? nullptr : found->second;
  }

  static std::vector<std::string> ReleasesAndUnbinds() {
    std::vector<std::string> found;
    for (const std::string &entry : CallLog::Entries())
      if (entry.rfind("Release(", 0) == 0 || entry == "SetVertexDeclaration(null)")
        found.push_back(entry);
    return found;
  }

private:
  ScratchFolder folder_;
};
