#pragma once

#include <windows.h>

#include <string>

// The one box of every renderer and material failure: owned by the given
// window (the rendering window), with the error icon and its OK button.
// Its text, which may come from outside the program, is fitted first
// (FitToTheMessageFont).
void ShowErrorBox(HWND owner, const std::string &text, const char *caption);

// The text as the box can show it whole on an 800 by 600 screen: laid out in
// the pixels of the message font that the system reports, as the box draws
// with it, or, when that font cannot be measured, as wide as its widest
// letters (BoxText.h).
std::string FitToTheMessageFont(const std::string &text);
