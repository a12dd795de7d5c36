#pragma once

#include "graphics/Graphics.h"
#include "graphics/GraphicsState.h"
#include "material/ShaderState.h"
#include "tests/fakes/CallLog.h"
#include "tests/fakes/FakeD3D.h"
#include "tests/fakes/FakeWin32.h"

#include <gtest/gtest.h>

// Starts every test with empty fakes and an empty renderer, and leaves the
// renderer empty again.
class RendererFixture : public ::testing::Test {
protected:
  void SetUp() override {
    CallLog::Reset();
    FakeWin32::Reset();
    FakeD3D::Reset();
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

  static std::vector<std::string> ReleasesAndUnbinds() {
    std::vector<std::string> found;
    for (const std::string &entry : CallLog::Entries())
      if (entry.rfind("Release(", 0) == 0 || entry == "SetVertexDeclaration(null)")
        found.push_back(entry);
    return found;
  }
};
