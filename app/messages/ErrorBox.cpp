#include "messages/ErrorBox.h"

#include "text/BoxText.h"

#include <windows.h>

namespace {

// The message font, selected into a context of the screen, where the box's
// text is measured as the box draws it.
struct MessageFont {
  HDC screen = nullptr;
  HFONT font = nullptr;
  HGDIOBJ before = nullptr;
  // The widths of the ASCII characters, each measured once: 0 until then.
  int ascii[128] = {};
};

int WidthOnTheScreen(const char *bytes, size_t length, void *context) {
  MessageFont *measured = static_cast<MessageFont *>(context);
  const unsigned char first = static_cast<unsigned char>(bytes[0]);
  const bool ascii = length == 1 && first < 0x80;
  if (ascii && measured->ascii[first] > 0)
    return measured->ascii[first];
  wchar_t wide[4];
  int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), wide, 4);
  if (units <= 0) {
    // A byte that is no character, which the box shows as a replacement.
    wide[0] = 0xFFFD;
    units = 1;
  }
  SIZE size;
  if (!GetTextExtentPoint32W(measured->screen, wide, units, &size) || size.cx <= 0)
    return WidestLetters().width(bytes, length, nullptr);
  if (ascii)
    measured->ascii[first] = size.cx;
  return size.cx;
}

} // namespace

std::string FitToTheMessageFont(const std::string &text) {
  NONCLIENTMETRICSW metrics;
  ZeroMemory(&metrics, sizeof(metrics));
  metrics.cbSize = sizeof(metrics);
  MessageFont measured;
  TEXTMETRICW fontMetrics;
  BoxFont font = WidestLetters();
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) &&
      (measured.screen = GetDC(nullptr)) != nullptr &&
      (measured.font = CreateFontIndirectW(&metrics.lfMessageFont)) != nullptr) {
    measured.before = SelectObject(measured.screen, measured.font);
    if (GetTextMetricsW(measured.screen, &fontMetrics) && fontMetrics.tmHeight > 0)
      font = {WidthOnTheScreen, &measured, static_cast<int>(fontMetrics.tmHeight)};
  }
  const std::string fitted = LayOutForABox(text, font);
  if (measured.font) {
    SelectObject(measured.screen, measured.before);
    DeleteObject(measured.font);
  }
  if (measured.screen)
    ReleaseDC(nullptr, measured.screen);
  return fitted;
}

void ShowErrorBox(HWND owner, const std::string &text, const char *caption) {
  MessageBoxA(owner, FitToTheMessageFont(text).c_str(), caption, MB_ICONERROR);
}
