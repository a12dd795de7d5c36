#pragma once

#include <windows.h>

namespace Graphics {

// Builds the renderer for the window: true when the device, the quad and the
// material exist. Reports its own failures before returning false.
bool Initialize(HWND window);

// Draws and presents one frame. Does nothing unless Initialize succeeded.
void Render();

// Releases whatever exists; harmless in any state. Always true.
bool ShutDown();

} // namespace Graphics
