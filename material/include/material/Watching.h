#pragma once

// The watcher of edits without its thread, so that a test can run its looks
// one at a time on its own thread, on the fakes of the device and with a
// clock of its own. StartWatching is PrepareWatching and a thread that calls
// WaitForChangesOnce until it is stopped; TakeFinishedReload and
// StopWatching (Material.h) work the same either way.

// Starts watching what the start-up load read, without a thread. False when
// the watching has started already or there is no material to watch for.
bool PrepareWatching();

// One look at the watched files at `seconds` (a clock that only goes
// forward): true when it rebuilt what changed, and the reload waits for the
// device's thread to take it. Does nothing while a reload waits.
bool LookForChanges(double seconds);

// One pass of the watcher's thread, run on the calling thread:
//   1. a change notification for each folder that holds a watched file;
//   2. a wait for the stop, a notification, or the next look's time (a
//      change's settle time, or the slow look every kReloadLookSeconds);
//   3. one look.
// False once the stop is set.
bool WaitForChangesOnce();
