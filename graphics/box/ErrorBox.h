#pragma once

// The one box of every renderer and material failure once the device's
// window is known: owned by the rendering window, with the error icon and
// its OK button. Text from outside the program goes through FitForABox
// (material/BoxText.h) first.
void ShowErrorBox(const char *text, const char *caption);
