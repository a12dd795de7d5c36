#include "movement/Movement.h"

#include "movement/MovementState.h"

MeshPosition s_meshPosition_screen = {0.0f, 0.0f};

namespace Movement {

void Update(float /*seconds*/) {}

} // namespace Movement
