#include "options/CommandLine.h"

#include <cstring>

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

} // namespace

Options ReadCommandLine(const char *commandLine) {
  Options options;
  const char *p = commandLine ? commandLine : "";
  while (*p) {
    while (IsSpace(*p))
      ++p;
    const char *word = p;
    // A word in double quotes is one word, spaces and all, as Windows parts
    // a command line.
    bool quoted = false;
    while (*p && (quoted || !IsSpace(*p))) {
      if (*p == '"')
        quoted = !quoted;
      ++p;
    }
    const size_t length = static_cast<size_t>(p - word);
    if (length == std::strlen("--no-watch") && std::strncmp(word, "--no-watch", length) == 0)
      options.watchFiles = false;
  }
  return options;
}
