// The compile's own share of a save shown: CompileStage of each of the
// repository's shaders on the real D3DX, as a reload makes it (the source
// checked, the preprocessor's pass, the compile), many times over. Run from
// the repository root.
#include "material/Shaders.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main() {
  struct Stage {
    const char *name;
    ShaderStage stage;
    const char *path;
  };
  const Stage stages[] = {{"fragment", ShaderStage::kFragment, "data/Quad.ps.hlsl"},
                          {"vertex", ShaderStage::kVertex, "data/Quad.vs.hlsl"}};
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const int compiles = 50;
  for (const Stage &stage : stages) {
    std::vector<double> milliseconds;
    for (int i = 0; i < compiles; ++i) {
      CompiledStage compiled;
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      const bool built = CompileStage(stage.stage, stage.path, &compiled);
      QueryPerformanceCounter(&end);
      if (!built) {
        std::printf("%s: %s did not compile\n", stage.name, stage.path);
        return 1;
      }
      milliseconds.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e3 /
                             static_cast<double>(frequency.QuadPart));
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%s median=%.2f min=%.2f max=%.2f ", stage.name, milliseconds[compiles / 2],
                milliseconds.front(), milliseconds.back());
  }
  std::printf("compiles=%d\n", compiles);
  return 0;
}
