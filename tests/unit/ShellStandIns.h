/*
 * Lets a test set what Graphics::Initialize returns and read the seconds passed to
 * Movement::Update.
 */
#pragma once

#include <vector>

namespace ShellStandIns {
extern bool initializeResult;
extern std::vector<float> frameTimes;
void Reset();
} // namespace ShellStandIns
