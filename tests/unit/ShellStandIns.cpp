// Recording stand-ins for the renderer and movement, so that the shell's tests
// see exactly which of them the loop calls, when, and with what time.
#include "ShellStandIns.h"
#include "fakes/CallLog.h"
#include "fakes/FakeWin32.h"
#include "graphics/Graphics.h"
#include "movement/Movement.h"

namespace ShellStandIns {
bool initializeResult = true;
std::vector<float> frameTimes;
void Reset() {
  initializeResult = true;
  frameTimes.clear();
}
} // namespace ShellStandIns

namespace Graphics {

bool Initialize(HWND window) {
  CallLog::Record("Graphics::Initialize(" + CallLog::Handle(window) + ")");
  return ShellStandIns::initializeResult;
}

void WatchMaterial() {
  RECORD_CALL("Graphics::WatchMaterial");
}

void Render() {
  RECORD_CALL("Graphics::Render");
}

bool ShutDown() {
  CallLog::Record(FakeWin32::state.windowDestroyed ? "Graphics::ShutDown(window gone)"
                                                   : "Graphics::ShutDown(window exists)");
  return true;
}

} // namespace Graphics

namespace Movement {

void Update(float seconds) {
  RECORD_CALL("Movement::Update");
  ShellStandIns::frameTimes.push_back(seconds);
}

} // namespace Movement
