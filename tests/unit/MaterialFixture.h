#pragma once

#include "RendererFixture.h"
#include "material/Material.h"
#include "shared/SharedState.h"
#include "support/MaterialText.h"

#include <string>
#include <vector>

// A renderer on fakes whose material file the test writes, beside the
// shader sources that MaterialWith names.
class MaterialFixture : public RendererFixture {
protected:
  void SetUp() override {
    RendererFixture::SetUp();
    WriteShaderSources();
  }

  static std::vector<std::string> CompiledPaths(const char *profile) {
    std::vector<std::string> paths;
    for (const auto &call : FakeD3D::state.compileCalls)
      if (call.profile == profile)
        paths.push_back(call.path);
    return paths;
  }

  // The text of the one "No Material" box of a material that was not read,
  // after checking the box (owned by the window, with the error icon) and
  // that nothing was compiled and both stages are empty; "" when there was
  // not exactly one box.
  static std::string OnlyMaterialBox() {
    const auto &boxes = FakeWin32::state.messageBoxes;
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.size() != 1)
      return "";
    EXPECT_EQ(boxes[0].caption, "No Material");
    EXPECT_EQ(boxes[0].owner, Window());
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(FakeD3D::state.compileCalls.empty());
    if (s_material) {
      EXPECT_EQ(s_material->vertexShader, nullptr);
      EXPECT_EQ(s_material->fragmentShader, nullptr);
    }
    return boxes[0].text;
  }
};
