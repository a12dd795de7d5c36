#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstddef>
#include <string>

// The two stages' shaders, in two steps: the compile, which touches no
// device and so may run on any thread, and the install, which makes the
// shader on the device and so runs on the device's thread. The start-up
// load does both at once and shows each failure in a box owned by the
// rendering window; a reload does them apart and shows none.

enum class ShaderStage { kVertex, kFragment };

// A stage's compiled code, constants and listing, not yet on the device.
// Destroying it releases what it still holds: the listing, the code, then
// the constants.
struct CompiledStage {
  ID3DXBuffer *code = nullptr;
  ID3DXBuffer *messages = nullptr;
  ID3DXConstantTable *constants = nullptr;

  CompiledStage() = default;
  CompiledStage(const CompiledStage &) = delete;
  CompiledStage &operator=(const CompiledStage &) = delete;
  ~CompiledStage();
  // Releases what it holds and empties it, ready for the next compile.
  void ReleaseAll();
};

// Compiles the HLSL file at the path (entry "main") for the stage. False
// when it did not compile; then FailureText says why.
bool CompileStage(ShaderStage stage, const char *path, CompiledStage *compiled);
// The text of a failed compile, as its box shows it.
std::string FailureText(ShaderStage stage, const char *path, const CompiledStage &compiled);

// Sets the stage's constants on the device and creates its shader into the
// destination, releasing the shader that was there once the new one is
// made. False, with why, when the device did not make it: the destination
// is then as it was. What `compiled` held is released either way.
//
// color: red, green and blue, nominally 0 to 255, or null for the shader's
// declared defaults. The vertex stage's constant table replaces
// s_vertexShaderConstantTable, and the mesh position is set through it as
// it stands.
bool InstallFragmentShader(CompiledStage *compiled, const int *color,
                           IDirect3DPixelShader9 **destination, std::string *why);
bool InstallVertexShader(CompiledStage *compiled, IDirect3DVertexShader9 **destination,
                         std::string *why);

// The start-up load of a stage: compile and install, each failure in its box.
// The vertex stage puts the mesh position back to the origin first. False
// when no shader was made.
bool LoadFragmentShader(const char *path, const int *color, IDirect3DPixelShader9 **destination);
bool LoadVertexShader(const char *path, IDirect3DVertexShader9 **destination);

// The compile-failure box's text: prefix and path, then ":\n" and the
// compiler's listing when it gave one. The listing ends at its first zero or
// at the end of its buffer, whichever comes first. The path and the listing
// are cut to fit a box (FitForABox); the prefix stays as it is.
std::string CompileFailureText(const char *prefix, const char *path, const char *messages,
                               size_t messagesSize);
