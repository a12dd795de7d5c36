#pragma once

// The device's own threads, let finish before the process ends.
//
// A Direct3D implementation may run the device on threads of its own.
// Wine's wined3d runs its command stream on one; the device's release tells
// it to stop but does not wait. A process that ends while such a thread is
// still ending can crash in it (under Wine 8, now and then, with SIGSEGV
// after the window has gone). So the renderer's end waits a little for the
// threads that came with the device.

// How long the wait may take at most: a thread that is still there then is
// left to the process's end, as before.
constexpr unsigned long kDeviceThreadsWaitMs = 250;

// Notes the threads that the process has, just before the device is made.
void NoteThreadsBeforeTheDevice();

// Once the device and the interface are released: waits, within
// kDeviceThreadsWaitMs in all, for every thread of the process that was
// not there when the note was taken, but the calling one, to end. Does
// nothing without a note, and forgets it.
void WaitForTheDevicesThreads();
