/*
 * Keeps one ordered list of call descriptions for the whole program: the fakes append to it and
 * tests read it back. Recording can be switched off, and entries made meanwhile are dropped.
 */
#include "fakes/CallLog.h"

#include <cstdint>
#include <cstdio>

namespace {
std::vector<std::string> s_entries;
bool s_recording = true;
} // namespace

namespace CallLog {

void Reset() {
  s_entries.clear();
  s_recording = true;
}

void SetRecording(bool on) {
  s_recording = on;
}

bool On() {
  return s_recording;
}

void Record(std::string entry) {
  if (s_recording)
    s_entries.push_back(std::move(entry));
}

const std::vector<std::string> &Entries() {
  return s_entries;
}

// An entry shorter than the prefix does not match, and an empty prefix matches all entries.
std::vector<std::string> Matching(const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &entry : s_entries)
    if (entry.compare(0, prefix.size(), prefix) == 0)
      found.push_back(entry);
  return found;
}

// Equal entries give the first one's position.
int IndexOf(const std::string &entry) {
  for (size_t i = 0; i < s_entries.size(); ++i)
    if (s_entries[i] == entry)
      return static_cast<int>(i);
  return -1;
}

std::string Handle(const void *pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

} // namespace CallLog
