#pragma once

#include <cstddef>
#include <string>

// The compile-failure box's text: prefix and path, then ":\n" and the
// compiler's listing when it gave one. The listing ends at its first zero or
// at the end of its buffer, whichever comes first. The path and the listing
// are cut to fit a box (FitForABox); the prefix stays as it is.
std::string CompileFailureText(const char *prefix, const char *path, const char *messages,
                               size_t messagesSize);
