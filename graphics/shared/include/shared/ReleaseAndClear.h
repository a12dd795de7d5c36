#pragma once

// Gives up the one reference, if there is one, and empties the pointer, so
// that nothing can be released twice. For every COM object the program holds.
template <typename Object> void ReleaseAndClear(Object *&object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}
