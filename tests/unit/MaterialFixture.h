#pragma once

#include "material/Material.h"
#include "movement/MovementState.h"
#include "tests/unit/RendererFixture.h"

#include <string>
#include <vector>

// A renderer on fakes whose material file the test writes.
class MaterialFixture : public RendererFixture {
public:
  // A material file with the given color line ("" for none).
  static std::string MaterialWith(const std::string &colorLine) {
    return "return { vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl', " + colorLine + " }";
  }

protected:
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
};
