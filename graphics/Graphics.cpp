#include "graphics/Graphics.h"

namespace Graphics {

bool Initialize(HWND /*window*/) {
  return true;
}

void Render() {}

bool ShutDown() {
  return true;
}

} // namespace Graphics
