#pragma once

#include <string>

// A line for the developer, where a developer reads it: the debugger's
// output (DebugView, a debugger's output window), and standard error when
// the program has one (under Wine, the terminal that runs it). One trailing
// line break is kept, however many the text had. For what the user is not
// shown in a box: a reload's full text, the watcher's own troubles.
void LogLine(const std::string &text);
