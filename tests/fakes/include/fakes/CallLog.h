#pragma once

#include <string>
#include <vector>

// One log of every faked platform call, in the order the code made them, so
// that a test can check the order across Win32, Direct3D and D3DX at once.
namespace CallLog {

void Reset();
// Recording stops while allocations are being counted, since the log itself
// allocates.
void SetRecording(bool on);
// Fakes test this before building an entry, so that nothing is allocated
// while recording is off.
bool On();
void Record(std::string entry);
const std::vector<std::string> &Entries();
// The entries that begin with the prefix, in order.
std::vector<std::string> Matching(const std::string &prefix);
// Position of the first entry equal to the text, or -1.
int IndexOf(const std::string &entry);
// How a handle or pointer argument is written in an entry: 0x1000, or 0x0.
std::string Handle(const void *pointer);

} // namespace CallLog

#define RECORD_CALL(entry)                                                                         \
  do {                                                                                             \
    if (CallLog::On())                                                                             \
      CallLog::Record(entry);                                                                      \
  } while (0)
