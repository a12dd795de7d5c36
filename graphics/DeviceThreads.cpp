/*
 * Tells the device's threads from the program's own by comparing two lists of thread identifiers,
 * one taken before the device is made and one after its release. s_note carries the first list
 * between the two calls, and the wait uses it up, so a second wait without a new note returns at
 * once.
 */
#include "DeviceThreads.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace {

// The process's threads when the note was taken; noted says whether it was.
struct ThreadNote {
  bool noted = false;
  std::vector<DWORD> threads;
};
ThreadNote s_note;

// The identifiers of the process's threads now; false when they cannot be
// told.
bool ThreadsNow(std::vector<DWORD> *threads) {
  threads->clear();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return false;
  THREADENTRY32 entry;
  // Thread32First fails unless the size is filled in first.
  entry.dwSize = sizeof(entry);
  const DWORD process = GetCurrentProcessId();
  // The snapshot covers the whole system, hence the filter by owner.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == process)
      threads->push_back(entry.th32ThreadID);
  CloseHandle(snapshot);
  return true;
}

} // namespace

void NoteThreadsBeforeTheDevice() {
  s_note.noted = ThreadsNow(&s_note.threads);
}

void WaitForTheDevicesThreads() {
  if (!s_note.noted)
    return;
  s_note.noted = false;
  std::vector<DWORD> now;
  if (!ThreadsNow(&now))
    return;
  std::vector<HANDLE> waited;
  const DWORD self = GetCurrentThreadId();
  for (DWORD thread : now) {
    // One wait takes at most MAXIMUM_WAIT_OBJECTS (64) handles; new threads beyond that are not
    // waited for.
    if (thread == self || waited.size() == MAXIMUM_WAIT_OBJECTS ||
        std::find(s_note.threads.begin(), s_note.threads.end(), thread) != s_note.threads.end())
      continue;
    if (HANDLE handle = OpenThread(SYNCHRONIZE, FALSE, thread))
      waited.push_back(handle);
  }
  // A wait on zero handles is an error.
  if (!waited.empty())
    WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), TRUE,
                           kDeviceThreadsWaitMs);
  for (HANDLE handle : waited)
    CloseHandle(handle);
  s_note.threads.clear();
}
