#include "graphics/Graphics.h"

#include "DeviceThreads.h"
#include "graphics/Mesh.h"
#include "material/Material.h"
#include "shared/ReleaseAndClear.h"
#include "shared/SharedState.h"

namespace {

// The back buffer's size, whatever the client area is: it is never resized.
const UINT kBackBufferWidth = 800;
const UINT kBackBufferHeight = 600;

bool CreateDirect3dDevice(HWND window) {
  D3DPRESENT_PARAMETERS presentParameters;
  ZeroMemory(&presentParameters, sizeof(presentParameters));
  presentParameters.BackBufferWidth = kBackBufferWidth;
  presentParameters.BackBufferHeight = kBackBufferHeight;
  presentParameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  presentParameters.BackBufferCount = 1;
  presentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  presentParameters.MultiSampleQuality = 0;
  presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentParameters.hDeviceWindow = window;
  presentParameters.Windowed = TRUE;
  presentParameters.EnableAutoDepthStencil = FALSE;
  presentParameters.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  presentParameters.Flags = 0;
  presentParameters.FullScreen_RefreshRateInHz = 0;
  presentParameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

  if (FAILED(s_direct3dInterface->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                               &presentParameters, &s_direct3dDevice))) {
    MessageBoxA(window, "DirectX failed to create a Direct3D9 device", "No D3D9 Device",
                MB_ICONERROR);
    return false;
  }
  return true;
}

} // namespace

namespace Graphics {

bool Initialize(HWND window) {
  s_direct3dInterface = Direct3DCreate9(D3D_SDK_VERSION);
  if (s_direct3dInterface == nullptr) {
    MessageBoxA(window, "DirectX failed to create a Direct3D9 interface", "No D3D9 Interface",
                MB_ICONERROR);
    return false;
  }
  NoteThreadsBeforeTheDevice();
  if (!CreateDirect3dDevice(window)) {
    ShutDown();
    return false;
  }
  s_renderingWindow = window;
  if (!CreateMesh()) {
    ShutDown();
    return false;
  }
  s_material = new Material;
  LoadMaterial();
  return true;
}

void WatchMaterial() {
  if (s_material != nullptr)
    StartWatching();
}

void Render() {
  // Frames run only in the ready state, which a Material marks: it is the
  // last thing Initialize creates and the first ShutDown destroys.
  if (s_material == nullptr)
    return;
  TakeFinishedReload();
  s_direct3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 0.0f, 0);
  s_direct3dDevice->BeginScene();
  s_direct3dDevice->SetVertexShader(s_material->vertexShader);
  s_direct3dDevice->SetPixelShader(s_material->fragmentShader);
  s_direct3dDevice->SetStreamSource(0, s_vertexBuffer, 0, sizeof(Vertex));
  s_direct3dDevice->SetIndices(s_indexBuffer);
  s_direct3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  s_direct3dDevice->EndScene();
  // No result of the frame's calls is looked at. A lost device (another
  // program in full screen, a locked session, a new display mode) makes
  // Present fail from then on. It is not reset: a reset would have to make
  // the buffers and the declaration again, and the one device lives from
  // start-up to close. The failing frames do no harm, and the next start of
  // the program draws again.
  s_direct3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

bool ShutDown() {
  // The fixed order: the material's shaders, the vertex constant table, the
  // vertex buffer, the index buffer, the declaration, the device, the
  // interface. The watcher first, which may still be building a reload.
  StopWatching();
  if (s_direct3dInterface) {
    if (s_direct3dDevice) {
      delete s_material;
      s_material = nullptr;
      ReleaseAndClear(s_vertexShaderConstantTable);
      ReleaseAndClear(s_vertexBuffer);
      ReleaseAndClear(s_indexBuffer);
      if (s_vertexDeclaration) {
        // Unbound first: the device must not hold a declaration being freed.
        s_direct3dDevice->SetVertexDeclaration(nullptr);
        ReleaseAndClear(s_vertexDeclaration);
      }
      ReleaseAndClear(s_direct3dDevice);
    }
    ReleaseAndClear(s_direct3dInterface);
  }
  s_renderingWindow = nullptr;
  WaitForTheDevicesThreads();
  return true;
}

} // namespace Graphics
