#pragma once

#include <pthread.h>

// Runs work(argument) on a thread of the program's own stack size
// (MYGAME_STACK_BYTES), as the program runs a material and a compile: a
// recursion that would outrun the program's stack outruns this one, and is
// reported. False when no such thread could be made.
inline bool OnTheProgramsStack(void *(*work)(void *), void *argument) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, MYGAME_STACK_BYTES);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, work, argument) == 0;
  if (started)
    pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return started;
}
