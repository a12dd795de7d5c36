#pragma once

#include <windows.h>

namespace Graphics {

// Builds the renderer for the window. True when the device and the quad
// exist, whatever became of the material: a material file that could not be
// read, or a stage that was not built, has had its own box and stays empty.
// False, after one box and with everything released again, when the device
// or the quad could not be made.
bool Initialize(HWND window);

// Watches the material and shader files from now on, and takes each reload
// at the start of a frame (Material.h). Does nothing unless Initialize
// succeeded.
void WatchMaterial();

// Draws and presents one frame. Does nothing unless Initialize succeeded.
void Render();

// Stops the watching, then releases whatever exists; harmless in any state.
// Always true: a release that fails leaves nothing to try again, and the
// shell does not read it.
bool ShutDown();

} // namespace Graphics
