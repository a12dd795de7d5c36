#pragma once

#include <windows.h>

#include <gtest/gtest.h>

// A platform method that the program is not meant to call: the test fails,
// naming it, and the call gets an empty or failing answer.
template <typename Result> Result Unexpected(const char *method) {
  ADD_FAILURE() << "unexpected call of " << method;
  return Result{};
}

template <> inline HRESULT Unexpected<HRESULT>(const char *method) {
  ADD_FAILURE() << "unexpected call of " << method;
  return E_NOTIMPL;
}

template <> inline void Unexpected<void>(const char *method) {
  ADD_FAILURE() << "unexpected call of " << method;
}
