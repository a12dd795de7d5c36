#pragma once

#include "RendererFixture.h"
#include "material/Material.h"
#include "movement/Movement.h"
#include "shared/ReleaseAndClear.h"
#include "shared/SharedState.h"

// A device, a rendering window and an empty Material, and nothing else of
// the renderer: the shader loaders and movement use no more. What the test
// leaves on them is let go of after it.
class DeviceFixture : public RendererFixture {
protected:
  void SetUp() override {
    RendererFixture::SetUp();
    s_direct3dDevice = FakeD3D::MakeDevice();
    s_renderingWindow = Window();
    s_material = new Material;
    s_meshPosition_screen = {0.0f, 0.0f};
  }
  void TearDown() override {
    delete s_material;
    s_material = nullptr;
    ReleaseAndClear(s_vertexShaderConstantTable);
    ReleaseAndClear(s_direct3dDevice);
    s_renderingWindow = nullptr;
    RendererFixture::TearDown();
  }
};
