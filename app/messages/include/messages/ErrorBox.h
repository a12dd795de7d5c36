#pragma once

#include <windows.h>

#include <string>

// The one box of every renderer and material failure: owned by the given
// window (the rendering window), with the error icon and its OK button.
// Its text, which may come from outside the program, is fitted first
// (FitToTheMessageFont).
void ShowErrorBox(HWND owner, const std::string &text, const char *caption);

// The text laid out so that the box shows it whole on an 800 by 600 screen.
// It is measured in the pixels of the message font that the system
// reports, which the box draws with. When that font cannot be measured,
// every letter counts as wide as the widest (BoxText.h).
std::string FitToTheMessageFont(const std::string &text);
