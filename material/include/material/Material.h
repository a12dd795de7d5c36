#pragma once

#include <d3d9.h>

// The pair of shaders that draws the quad; each empty until its shader has
// been created. Destroying it releases the vertex shader, then the fragment
// shader.
struct Material {
  IDirect3DVertexShader9 *vertexShader = nullptr;
  IDirect3DPixelShader9 *fragmentShader = nullptr;

  Material() = default;
  Material(const Material &) = delete;
  Material &operator=(const Material &) = delete;
  ~Material();
};

// Runs data/DefaultMaterial.mat.lua and builds the shaders it names into
// s_material. Reports its own failures; a stage that was not built stays empty.
void LoadMaterial();

// Editing while the program runs.
//
// StartWatching, after LoadMaterial, watches the material file and every
// file that its two stages were built from, includes too. A thread of its
// own is told of each write in their folders. Once a file has changed
// (ChangeWatch.h), it runs the material again or compiles the stage.
//
// TakeFinishedReload, on the device's thread once a frame, puts what the
// watcher built on the device (material/Reload.cpp says how the two
// threads hand it over). A stage that did not build keeps its last good
// shader; a material that could not be read keeps everything. The title
// says what failed until it builds again, and the full text goes to the
// debug output and standard error. No reload shows a box.
//
// StopWatching ends the thread within a bound. It is safe to call when
// nothing is watched.
void StartWatching();
void TakeFinishedReload();
void StopWatching();
