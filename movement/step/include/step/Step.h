#pragma once

// The arithmetic of one frame's movement, apart from the key queries and the
// shader constant that movement/Movement.cpp makes. Nothing here needs
// Windows.

// A key state as the platform's asynchronous key query gives it: held when
// any bit but the lowest is set (the lowest alone only reports a press since
// the previous query).
bool IsKeyHeld(short keyState);

// -1, 0 or +1 along each axis, x to the right and y upwards.
struct Direction {
  float x;
  float y;
};

// The direction of the four arrow keys' states: Right wins over Left, Down
// over Up, when both of a pair are held.
Direction DirectionOf(short left, short right, short up, short down);

// One unit a second along the direction: the position plus direction times
// seconds, in 32-bit floats, the product first. Neither clamped nor wrapped.
float Advance(float position, float direction, float seconds);
