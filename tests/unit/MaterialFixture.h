#pragma once

#include "material/Material.h"
#include "movement/MovementState.h"
#include "tests/unit/RendererFixture.h"

#include <filesystem>
#include <fstream>
#include <string>

// A renderer on fakes, run from a scratch directory whose data/ holds the
// material file that the test writes.
class MaterialFixture : public RendererFixture {
protected:
  void SetUp() override {
    RendererFixture::SetUp();
    previous_ = std::filesystem::current_path();
    scratch_ = std::filesystem::temp_directory_path() /
               ("mygame-unit-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_ / "data");
    std::filesystem::current_path(scratch_);
  }
  void TearDown() override {
    RendererFixture::TearDown();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(scratch_);
  }

  static void WriteMaterial(const std::string &text) {
    std::ofstream("data/DefaultMaterial.mat.lua", std::ios::binary) << text;
  }

  // A material file with the given colour line ("" for none).
  static std::string MaterialWith(const std::string &colourLine) {
    return "return { vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl', " + colourLine + " }";
  }

  static std::vector<std::string> CompiledPaths(const char *profile) {
    std::vector<std::string> paths;
    for (const auto &call : FakeD3D::state.compileCalls)
      if (call.profile == profile)
        paths.push_back(call.path);
    return paths;
  }

  static FakeD3D::ConstantTable *Constants(const char *profile) {
    const auto found = FakeD3D::state.constantTables.find(profile);
    return found == FakeD3D::state.constantTables.end() ? nullptr : found->second;
  }

private:
  std::filesystem::path previous_;
  std::filesystem::path scratch_;
};
