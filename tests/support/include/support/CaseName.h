#pragma once

#include <gtest/gtest.h>

#include <string>

// The name of a row of a parameterised test: its own name field.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  return info.param.name;
}
