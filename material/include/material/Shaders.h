#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "fields/MaterialFields.h"
#include "files/FileOnDisk.h"
#include "sources/StageSources.h"

#include <cstddef>
#include <string>
#include <vector>

// The two stages' shaders, in two steps: the compile, which touches no
// device and so may run on any thread, and the install, which makes the
// shader on the device and so runs on the device's thread. The start-up
// load does both at once and shows each failure in a box owned by the
// rendering window; a reload does them apart and shows none.

enum class ShaderStage { kVertex, kFragment };

// A stage's compiled code, constants and listing, not yet on the device,
// and the files that its compile read. Destroying it releases what it still
// holds: the listing, the code, then the constants.
struct CompiledStage {
  ID3DXBuffer *code = nullptr;
  ID3DXBuffer *messages = nullptr;
  ID3DXConstantTable *constants = nullptr;
  // The source as a file: one that the program cannot open, or refuses
  // (too large, a path too long), is not given to the compiler, and
  // sourceFileRefusal says why.
  FileState source = FileState::kOnDisk;
  std::string sourceFileRefusal;
  // What the compile read, the source first (StageSources.h). readRefusal
  // says why the program's rules refused a text that the compiler read or
  // would have parsed: a file's own, or what the preprocessor made.
  std::vector<StampedFile> files;
  std::string readRefusal;

  CompiledStage() = default;
  CompiledStage(const CompiledStage &) = delete;
  CompiledStage &operator=(const CompiledStage &) = delete;
  ~CompiledStage();
  // Releases what it holds and empties it, ready for the next compile.
  void ReleaseAll();
};

// Compiles the HLSL file at the path (entry "main") for the stage, each
// file that the compiler reads found and checked by the program's own
// include handler. The source is looked at first, and given to the
// compiler only when the program could open it and its rules allow it.
// False when it did not compile; then FailureText says why.
bool CompileStage(ShaderStage stage, const std::string &path, CompiledStage *compiled);
// The text of a failed compile, as its box shows it.
std::string FailureText(ShaderStage stage, const std::string &path, const CompiledStage &compiled);

// Sets the stage's constants from the material's fields, and creates its
// shader into the destination. The old shader is released only once the
// new one is made. False, with `why`, when the device did not make it; the
// destination is then as it was. What `compiled` held is released either
// way. The start-up load and a reload both install through here, so a
// constant set at load is set here and nowhere else:
//
//   fragment: "g_colorModifier", the colour's red, green and blue each over
//     255, when the material gives a colour; else the shader's declared
//     defaults.
//   vertex: "g_meshPosition_screen", the mesh position as it stands; the
//     stage's constant table replaces s_vertexShaderConstantTable.
bool InstallShader(CompiledStage *compiled, const MaterialFields &fields,
                   IDirect3DPixelShader9 **destination, std::string *why);
bool InstallShader(CompiledStage *compiled, const MaterialFields &fields,
                   IDirect3DVertexShader9 **destination, std::string *why);

// The start-up load of a stage: compile and install, each failure in its box.
// The vertex stage puts the mesh position back to the origin first. False
// when no shader was made. `files`, when given, gets what the compile read.
bool LoadFragmentShader(const std::string &path, const MaterialFields &fields,
                        IDirect3DPixelShader9 **destination,
                        std::vector<StampedFile> *files = nullptr);
bool LoadVertexShader(const std::string &path, const MaterialFields &fields,
                      IDirect3DVertexShader9 **destination,
                      std::vector<StampedFile> *files = nullptr);

// The compile-failure box's text: prefix and path, then ":\n" and the
// compiler's listing when it gave one. The listing ends at its first zero or
// at the end of its buffer, whichever comes first. The box fits it to its
// size (ShowErrorBox).
std::string CompileFailureText(const char *prefix, const char *path, const char *messages,
                               size_t messagesSize);
