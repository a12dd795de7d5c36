/*
 * Ends the text in one line feed and writes the same bytes to both outputs, ignoring a failed
 * write.
 */
#include "messages/Log.h"

#include <windows.h>

void LogLine(const std::string &text) {
  const size_t end = text.find_last_not_of('\n');
  // Empty text, or line feeds alone, becomes a single line feed.
  const std::string line = text.substr(0, end == std::string::npos ? 0 : end + 1) + "\n";
  OutputDebugStringA(line.c_str());
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}
