#pragma once

// A color entry as an integer: rounded to the nearest, halves to even. NaN
// gives 0; values beyond the 32-bit range give its nearest end.
int RoundColorComponent(double value);
