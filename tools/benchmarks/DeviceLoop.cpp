// The device calls of a frame alone, on the real Direct3D 9, without the
// program's code around them; and the start-up steps timed one by one.
//   DeviceLoop.exe            loop until the window is closed, then print
//                             how many frames it presented, and in how long
//   DeviceLoop.exe phases     print the time of each start-up step and exit
// The count of its own is for a Direct3D 9 whose frames Wine's fps channel
// might not see.
// Run from the repository root, where data/ is.
#include <windows.h>

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Closing takes two steps: DestroyWindow sends WM_DESTROY back here before it returns, and that
// posts the WM_QUIT which ends the loop in WinMain.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The ticks become a double before the division, so fractions survive: 25,000 ticks at 10,000,000
// a second give 2.5.
double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  const bool phases = std::strstr(commandLine, "phases") != nullptr;
  // Each stamp from t0 to t5 ends one step and starts the next, so work added between two of them
  // is charged to that step.
  LARGE_INTEGER t0 = Now();
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "Device Loop";
  RegisterClassExA(&windowClass);
  HWND window = CreateWindowExA(WS_EX_OVERLAPPEDWINDOW, "Device Loop", "Device Loop",
                                WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 800, 600, nullptr,
                                nullptr, instance, nullptr);
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  LARGE_INTEGER t1 = Now();

  // The exit code tells which step failed: 2 for Direct3D, 3 for the device, 4 for the fragment
  // compile, 5 for the vertex compile.
  IDirect3D9 *direct3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!direct3d)
    return 2;
  // The zeroed PresentationInterval is D3DPRESENT_INTERVAL_DEFAULT, which asks Present to wait for
  // the display's refresh, so the frame count is normally bounded by it.
  D3DPRESENT_PARAMETERS parameters = {};
  parameters.BackBufferWidth = 800;
  parameters.BackBufferHeight = 600;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  IDirect3DDevice9 *device = nullptr;
  if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device)))
    return 3;
  LARGE_INTEGER t2 = Now();

  // This step covers making the state, parsing the file and running it. What the file returns is
  // not read: the tint below is a constant.
  lua_State *lua = luaL_newstate();
  luaL_loadfile(lua, "data/DefaultMaterial.mat.lua");
  lua_pcall(lua, 0, LUA_MULTRET, 0);
  LARGE_INTEGER t3 = Now();

  ID3DXBuffer *psCode = nullptr, *vsCode = nullptr;
  ID3DXConstantTable *psConstants = nullptr, *vsConstants = nullptr;
  if (FAILED(D3DXCompileShaderFromFileA("data/Quad.ps.hlsl", nullptr, nullptr, "main", "ps_3_0", 0,
                                        &psCode, nullptr, &psConstants)))
    return 4;
  LARGE_INTEGER t4 = Now();
  if (FAILED(D3DXCompileShaderFromFileA("data/Quad.vs.hlsl", nullptr, nullptr, "main", "vs_3_0", 0,
                                        &vsCode, nullptr, &vsConstants)))
    return 5;
  LARGE_INTEGER t5 = Now();

  if (phases) {
    std::printf("window_ms=%.1f device_ms=%.1f lua_ms=%.2f fragment_compile_ms=%.1f "
                "vertex_compile_ms=%.1f\n",
                Milliseconds(t0, t1), Milliseconds(t1, t2), Milliseconds(t2, t3),
                Milliseconds(t3, t4), Milliseconds(t4, t5));
    std::fflush(stdout);
    return 0;
  }

  const float tint[3] = {1.0f, 0.8f, 0.6f}, position[2] = {0.0f, 0.0f};
  // These write to the device's constant registers, which keep their values, so once before the
  // loop is enough and no shader need be bound yet.
  psConstants->SetFloatArray(device, "g_colorModifier", tint, 3);
  vsConstants->SetFloatArray(device, "g_meshPosition_screen", position, 2);
  IDirect3DPixelShader9 *fragmentShader = nullptr;
  IDirect3DVertexShader9 *vertexShader = nullptr;
  device->CreatePixelShader(static_cast<const DWORD *>(psCode->GetBufferPointer()),
                            &fragmentShader);
  device->CreateVertexShader(static_cast<const DWORD *>(vsCode->GetBufferPointer()), &vertexShader);
  // The position's two floats fill bytes 0 to 7 and the colour bytes 8 to 11. The stride of 12
  // given to SetStreamSource must change with this layout.
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9 *declaration = nullptr;
  device->CreateVertexDeclaration(elements, &declaration);
  device->SetVertexDeclaration(declaration);
  struct {
    float x, y;
    D3DCOLOR color;
  } vertices[4] = {
      {-1, 1, 0xFF646464}, {1, 1, 0xFF323232}, {1, -1, 0xFF969696}, {-1, -1, 0xFFC8C8C8}};
  // Two triangles share the diagonal from corner 0 to corner 2. With y up both run clockwise,
  // which the default culling keeps; reversed, they would vanish. The four-byte elements match
  // D3DFMT_INDEX32.
  const unsigned indices[6] = {0, 1, 2, 0, 2, 3};
  IDirect3DVertexBuffer9 *vertexBuffer = nullptr;
  IDirect3DIndexBuffer9 *indexBuffer = nullptr;
  device->CreateVertexBuffer(sizeof(vertices), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                             &vertexBuffer, nullptr);
  device->CreateIndexBuffer(sizeof(indices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT,
                            &indexBuffer, nullptr);
  void *data = nullptr;
  // An offset and size of 0 lock the whole buffer.
  vertexBuffer->Lock(0, 0, &data, 0);
  std::memcpy(data, vertices, sizeof(vertices));
  vertexBuffer->Unlock();
  indexBuffer->Lock(0, 0, &data, 0);
  std::memcpy(data, indices, sizeof(indices));
  indexBuffer->Unlock();

  // Zeroed because the loop tests it before the first PeekMessageA has filled it.
  MSG message = {};
  unsigned long presented = 0;
  const LARGE_INTEGER looping = Now();
  while (message.message != WM_QUIT) {
    // Waiting messages are drained before a frame is drawn, and continue tests the condition after
    // each, so no frame follows WM_QUIT.
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
      continue;
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0.0f, 0);
    device->BeginScene();
    // Bound again on every pass although nothing changes, so these calls are part of the measured
    // frame.
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(fragmentShader);
    device->SetStreamSource(0, vertexBuffer, 0, 12);
    device->SetIndices(indexBuffer);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    device->EndScene();
    // A failed Present is not counted, but its time still is.
    if (SUCCEEDED(device->Present(nullptr, nullptr, nullptr, nullptr)))
      ++presented;
  }
  std::printf("presented %lu frames in %.3f s\n", presented, Milliseconds(looping, Now()) / 1000);
  std::fflush(stdout);
  return 0;
}
