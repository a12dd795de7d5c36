#include "movement/Movement.h"

namespace Movement {

void Update(float /*seconds*/) {}

} // namespace Movement
