/*
 * Holds the mesh position shared across frames, starting at the origin.
 */
#include "MovementState.h"

MeshPosition s_meshPosition_screen = {0.0f, 0.0f};
