/*
 * Shows a modal error box over s_renderingWindow, or an ownerless one while that is null.
 */
#include "ErrorBox.h"

#include "graphics/state/GraphicsState.h"

#include <windows.h>

void ShowErrorBox(const char *text, const char *caption) {
  MessageBoxA(s_renderingWindow, text, caption, MB_ICONERROR);
}
