#include "app/Application.h"
#include "ShellStandIns.h"
#include "fakes/CallLog.h"
#include "fakes/FakeWin32.h"
#include "portable/AllocationCounter.h"
#include "support/CaseName.h"
#include "support/Promised.h"

#include <gtest/gtest.h>

#include <delayimp.h>

#include <string>
#include <vector>

// The tests call the entry point like any other function, so the exit code of a run is simply its
// return value.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int);

namespace {

using promised::kMissingLibraryExitCode;

using FakeWin32::Empty;
using FakeWin32::Message;

// A made-up module handle. The tests only compare it with what reaches the window class and the
// window, and never read through it.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));

// The fixture for tests that share the fakes' global state. Suites with rows derive from it too,
// so they get the same resets.
class ApplicationTest : public ::testing::Test {
protected:
  void SetUp() override {
    CallLog::Reset();
    FakeWin32::Reset();
    ShellStandIns::Reset();
  }
  void TearDown() override {
    FakeWin32::Reset();
  }

  static int RunWinMain(int showCommand = SW_SHOWNORMAL, const char *arguments = "ignored") {
    // WinMain takes a writable LPSTR, which a string literal is not, so the arguments are copied
    // into a string that lives until the run returns.
    std::string commandLine = arguments;
    return WinMain(kInstance, reinterpret_cast<HINSTANCE>(1), commandLine.data(), showCommand);
  }

  // Takes either a whole logged call or just its beginning: "Graphics::" stands for whatever the
  // renderer was asked to do.
  static int Count(const std::string &entry) {
    return static_cast<int>(CallLog::Matching(entry).size());
  }
};

// One way for the start-up to fail, and the box and exit code that must follow. Each row sets a
// single fault; a null pointer or false means that the fault is not used.
struct ShellFailure {
  // Becomes part of the test's name through CaseName, so it must be unique in its suite and hold
  // only letters, digits and underscores.
  const char *name;
  bool failRegisterClass;
  bool failCreateWindow;
  const char *missingLibrary;
  // Compared in full, line breaks and the path of the copy found included.
  const char *text;
  const char *caption;
  UINT type;
  const char *notCalled; // the next step, which must not happen
  int exitCode;
  const char *missingFunction = nullptr; // "library:function"
  // A library that is found but does not load, unlike missingLibrary, which is not found at all;
  // loadError is used only together with this.
  const char *unloadableLibrary = nullptr;
  DWORD loadError = 0; // what LoadLibraryA says of it
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ApplicationTest.
class ShellFailureTest : public ApplicationTest,
                         public ::testing::WithParamInterface<ShellFailure> {};

// Sets the row's one fault, runs the whole program, and checks that it stopped at that step,
// having shown one box and nothing more.
TEST_P(ShellFailureTest, ShowsOneUnownedBoxAndExitsWithoutGraphics) {
  const ShellFailure &f = GetParam();
  // The faults must be in place before RunWinMain, which goes through the whole start-up in one
  // call.
  FakeWin32::state.failRegisterClass = f.failRegisterClass;
  FakeWin32::state.failCreateWindow = f.failCreateWindow;
  if (f.missingLibrary)
    FakeWin32::state.missingLibraries.insert(f.missingLibrary);
  if (f.missingFunction)
    FakeWin32::state.missingFunctions.insert(f.missingFunction);
  if (f.unloadableLibrary)
    FakeWin32::state.unloadableLibraries[f.unloadableLibrary] = f.loadError;

  EXPECT_EQ(RunWinMain(), f.exitCode);

  // An ASSERT, since the next line takes the first box and would read past the end of an empty
  // list.
  ASSERT_EQ(FakeWin32::state.messageBoxes.size(), 1u);
  const auto &box = FakeWin32::state.messageBoxes[0];
  // No owner is expected in any row, as even the latest of these faults leaves no window that
  // could own the box.
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, f.text);
  EXPECT_EQ(box.caption, f.caption);
  EXPECT_EQ(box.type, f.type);
  // Shows that the start-up stopped at the fault. In the Direct3DWithoutItsCreate row the next
  // step is the load of d3dx9_43.dll, so a bad first library must end the run before the second is
  // tried.
  EXPECT_EQ(Count(f.notCalled), 0);
  // Nothing of the renderer may be logged, not even its shutdown, because it was never started.
  EXPECT_EQ(Count("Graphics::"), 0);
}

// The two window failures exit with 0 and the library failures with the promised 126. Fields left
// off the end of a row take their defaults, so rows with an unloadable library pass a null for
// missingFunction to reach the later fields.
INSTANTIATE_TEST_SUITE_P(
    Steps, ShellFailureTest,
    ::testing::Values(
        ShellFailure{"RegisterClass", true, false, nullptr, "Register window class Failed!",
                     "Error", MB_OK | MB_ICONERROR, "CreateWindowExA", 0},
        ShellFailure{"CreateWindow", false, true, nullptr, "Failed Created Window !", "Error!",
                     MB_OK | MB_ICONWARNING, "ShowWindow", 0},
        // The libraries that a Windows may lack, and the exit code of their box.
        ShellFailure{"NoDirect3D", false, false, "d3d9.dll",
                     "MyGame needs d3d9.dll, Direct3D 9, which this Windows does not have. It is "
                     "a part of Windows: repair or update Windows, then start MyGame again.",
                     "No Direct3D 9", MB_OK | MB_ICONERROR, "RegisterClassExA",
                     kMissingLibraryExitCode},
        ShellFailure{"NoD3DX", false, false, "d3dx9_43.dll",
                     "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler, which this Windows "
                     "does not have. Install the DirectX End-User Runtime (June 2010) from "
                     "Microsoft, then start MyGame again.",
                     "No D3DX 9", MB_OK | MB_ICONERROR, "RegisterClassExA",
                     kMissingLibraryExitCode},
        // A library that loads but lacks a function that the program calls
        // (damaged, of another version, a stand-in): the copy found is named.
        ShellFailure{"Direct3DWithoutItsCreate", false, false, nullptr,
                     "MyGame needs d3d9.dll, Direct3D 9.\nThe copy that it found lacks its "
                     "function Direct3DCreate9: it is damaged or of another version.\n"
                     "C:\\windows\\system32\\d3d9.dll\nIt is a part of Windows: repair or "
                     "update Windows, then start MyGame again.",
                     "No Direct3D 9", MB_OK | MB_ICONERROR, "LoadLibraryA(d3dx9_43.dll)",
                     kMissingLibraryExitCode, "d3d9.dll:Direct3DCreate9"},
        ShellFailure{"D3DXWithoutItsCompiler", false, false, nullptr,
                     "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler.\nThe copy that it "
                     "found lacks its function D3DXCompileShaderFromFileA: it is damaged or of "
                     "another version.\nC:\\windows\\system32\\d3dx9_43.dll\nInstall the "
                     "DirectX End-User Runtime (June 2010) from Microsoft, then start MyGame "
                     "again.",
                     "No D3DX 9", MB_OK | MB_ICONERROR, "RegisterClassExA", kMissingLibraryExitCode,
                     "d3dx9_43.dll:D3DXCompileShaderFromFileA"},
        // A copy that is found and cannot be loaded: it is named, and why.
        ShellFailure{"D3DXOfAnotherMachine", false, false, nullptr,
                     "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler.\nThe copy that it "
                     "found could not be loaded: it is not a 64-bit Windows library, or it is "
                     "damaged.\nC:\\windows\\system32\\d3dx9_43.dll\nRemove or replace that "
                     "copy, then start MyGame again.",
                     "No D3DX 9", MB_OK | MB_ICONERROR, "RegisterClassExA", kMissingLibraryExitCode,
                     nullptr, "d3dx9_43.dll", ERROR_BAD_EXE_FORMAT},
        ShellFailure{"Direct3DWhoseStartUpFails", false, false, nullptr,
                     "MyGame needs d3d9.dll, Direct3D 9.\nThe copy that it found could not be "
                     "loaded: its start-up failed.\nC:\\windows\\system32\\d3d9.dll\nRemove or "
                     "replace that copy, then start MyGame again.",
                     "No Direct3D 9", MB_OK | MB_ICONERROR, "LoadLibraryA(d3dx9_43.dll)",
                     kMissingLibraryExitCode, nullptr, "d3d9.dll", ERROR_DLL_INIT_FAILED}),
    CaseName<ShellFailure>);

// After the start-up, a library or function that fails the delay-load
// helper is the same box, and the run ends with the same code, where the
// helper would raise an exception that nothing catches.
struct LateFailure {
  const char *name;
  // The delay-load helper's own code for what went wrong: dliFailLoadLib for a library,
  // dliFailGetProc for a function in a library that did load.
  unsigned notice;
  const char *function; // by name, or null for an ordinal
  const char *text;
  // Handed to the hook as the last error. Only the LibraryUnloadable row changes it, which turns
  // the box from "does not have" into "could not be loaded".
  DWORD loadError = ERROR_MOD_NOT_FOUND; // of a library that did not load
};

class DelayLoadFailureTest : public ApplicationTest,
                             public ::testing::WithParamInterface<LateFailure> {};

// Fills in the structure that the delay-load helper would pass, calls the hook as the helper does,
// and expects the box followed by an exit instead of a return.
TEST_P(DelayLoadFailureTest, ShowsTheLibrarysBoxAndEndsTheRun) {
  const LateFailure &f = GetParam();
  // Makes the exit arrive as a FakeWin32::Exited exception, so that the test goes on after it and
  // can check the code.
  FakeWin32::state.catchExit = true;
  DelayLoadInfo info = {};
  info.cb = sizeof(info);
  info.szDll = "d3dx9_43.dll";
  // This flag says which member of the union below is valid: the name or the ordinal. With a null
  // function the ordinal 7 is set, and the box must say "function number 7".
  info.dlp.fImportByName = f.function != nullptr;
  if (f.function)
    info.dlp.szProcName = f.function;
  else
    info.dlp.dwOrdinal = 7;
  // A function can only be missing from a library that did load, so that notice carries a module
  // handle; a failed load has none to give.
  info.hmodCur = f.notice == dliFailGetProc ? LoadLibraryA("d3dx9_43.dll") : nullptr;
  info.dwLastError = f.loadError;

  try {
    // Called through the hook's global pointer, so the test also fails if the program did not
    // install its hook there.
    __pfnDliFailureHook2(f.notice, &info);
    ADD_FAILURE() << "the hook returned";
  } catch (const FakeWin32::Exited &exited) {
    EXPECT_EQ(exited.code, static_cast<UINT>(kMissingLibraryExitCode));
  }

  ASSERT_EQ(FakeWin32::state.messageBoxes.size(), 1u);
  const auto &box = FakeWin32::state.messageBoxes[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, f.text);
  EXPECT_EQ(box.caption, "No D3DX 9");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Notices, DelayLoadFailureTest,
    ::testing::Values(
        LateFailure{"LibraryGone", dliFailLoadLib, "D3DXCompileShaderFromFileA",
                    "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler, which this Windows "
                    "does not have. Install the DirectX End-User Runtime (June 2010) from "
                    "Microsoft, then start MyGame again."},
        LateFailure{"FunctionGone", dliFailGetProc, "D3DXCompileShaderFromFileA",
                    "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler.\nThe copy that it "
                    "found lacks its function D3DXCompileShaderFromFileA: it is damaged or of "
                    "another version.\nC:\\windows\\system32\\d3dx9_43.dll\nInstall the "
                    "DirectX End-User Runtime (June 2010) from Microsoft, then start MyGame "
                    "again."},
        LateFailure{"OrdinalGone", dliFailGetProc, nullptr,
                    "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler.\nThe copy that it "
                    "found lacks its function number 7: it is damaged or of another version.\n"
                    "C:\\windows\\system32\\d3dx9_43.dll\nInstall the DirectX End-User "
                    "Runtime (June 2010) from Microsoft, then start MyGame again."},
        LateFailure{"LibraryUnloadable", dliFailLoadLib, "D3DXCompileShaderFromFileA",
                    "MyGame needs d3dx9_43.dll, the D3DX 9 shader compiler.\nThe copy that it "
                    "found could not be loaded: it is not a 64-bit Windows library, or it is "
                    "damaged.\nC:\\windows\\system32\\d3dx9_43.dll\nRemove or replace that "
                    "copy, then start MyGame again.",
                    ERROR_BAD_EXE_FORMAT}),
    CaseName<LateFailure>);

// The helper's notices that are no failure pass by without a word.
TEST_F(ApplicationTest, TheDelayLoadHookLetsOtherNoticesPass) {
  DelayLoadInfo info = {};
  info.szDll = "d3dx9_43.dll";
  // A null answer is how a delay-load hook leaves the helper to its default work.
  EXPECT_EQ(__pfnDliFailureHook2(dliNotePreLoadLibrary, &info), nullptr);
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
}

// Direct3D and D3DX are loaded, and kept, before anything else happens, and
// each function that the program takes from one by name is looked up there.
TEST_F(ApplicationTest, LoadsDirect3DAndD3DXAndLooksUpTheirFunctionsBeforeTheWindowClass) {
  // The quit message is the first thing the loop finds, so the run covers the start-up and ends
  // without a frame.
  FakeWin32::state.peeks = {Message(WM_QUIT, 0)};

  EXPECT_EQ(RunWinMain(), 0);

  const std::vector<std::string> inOrder = {
      "LoadLibraryA(d3d9.dll)",
      "GetProcAddress(d3d9.dll, Direct3DCreate9)",
      "LoadLibraryA(d3dx9_43.dll)",
      "GetProcAddress(d3dx9_43.dll, D3DXCompileShaderFromFileA)",
      "GetProcAddress(d3dx9_43.dll, D3DXPreprocessShaderFromFileA)",
      "RegisterClassExA"};
  // The first load must be the very first entry of the log. From there each call must have a
  // larger index than the one before it, so the six are held to one strict order.
  EXPECT_EQ(CallLog::IndexOf(inOrder[0]), 0);
  for (size_t i = 1; i < inOrder.size(); ++i)
    EXPECT_GT(CallLog::IndexOf(inOrder[i]), CallLog::IndexOf(inOrder[i - 1])) << inOrder[i];
  EXPECT_TRUE(FakeWin32::state.messageBoxes.empty());
}

TEST_F(ApplicationTest, RegistersItsClassAndCreatesItsWindowWithTheirFixedValues) {
  FakeWin32::state.peeks = {Message(WM_QUIT, 0)};

  // A show command other than RunWinMain's default, so that the ShowWindow check below proves that
  // WinMain's argument is passed on and not replaced by a fixed value.
  RunWinMain(SW_SHOWMAXIMIZED);

  const WNDCLASSEXA &wc = FakeWin32::state.registeredClass;
  EXPECT_EQ(wc.cbSize, sizeof(WNDCLASSEXA));
  EXPECT_EQ(wc.style, 0u);
  EXPECT_EQ(wc.lpfnWndProc, &WindowProc);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 0);
  EXPECT_EQ(wc.hInstance, kInstance);
  EXPECT_EQ(wc.hIcon, FakeWin32::StockIcon(IDI_APPLICATION));
  EXPECT_EQ(wc.hIconSm, FakeWin32::StockIcon(IDI_APPLICATION));
  EXPECT_EQ(wc.hCursor, FakeWin32::StockCursor(IDC_ARROW));
  // The field holds a small integer cast to a handle, not a pointer to a brush, so it is compared
  // as a number.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wc.hbrBackground), 6u);
  EXPECT_EQ(wc.lpszMenuName, nullptr);
  EXPECT_EQ(FakeWin32::state.registeredClassName, "Window Class");
  // Two loads, one for the large icon and one for the small. The null instance is how Windows is
  // asked for a stock icon or cursor.
  EXPECT_EQ(Count("LoadIconA(0x0, " + CallLog::Handle(IDI_APPLICATION) + ")"), 2);
  EXPECT_EQ(Count("LoadCursorA(0x0, " + CallLog::Handle(IDC_ARROW) + ")"), 1);

  ASSERT_EQ(FakeWin32::state.windowsCreated.size(), 1u);
  const auto &created = FakeWin32::state.windowsCreated[0];
  EXPECT_EQ(created.exStyle, static_cast<DWORD>(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE));
  // Must be the name registered above, as CreateWindowExA finds the class by it.
  EXPECT_EQ(created.className, "Window Class");
  EXPECT_EQ(created.windowName, "My Game Window");
  // Without WS_THICKFRAME and WS_MAXIMIZEBOX the user can neither drag the border to a new size
  // nor use a maximise button.
  EXPECT_EQ(created.style, static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
  EXPECT_EQ(created.x, 0);
  EXPECT_EQ(created.y, 0);
  // The window's outer size, caption and borders included, so the area drawn to is smaller than
  // 800 by 600.
  EXPECT_EQ(created.width, 800);
  EXPECT_EQ(created.height, 600);
  EXPECT_EQ(created.parent, nullptr);
  EXPECT_EQ(created.menu, nullptr);
  EXPECT_EQ(created.instance, kInstance);
  EXPECT_EQ(created.param, nullptr);

  // Shown and updated before the renderer starts, so its boxes appear over it.
  const std::string window = CallLog::Handle(FakeWin32::MainWindow());
  const int shown =
      CallLog::IndexOf("ShowWindow(" + window + ", " + std::to_string(SW_SHOWMAXIMIZED) + ")");
  const int updated = CallLog::IndexOf("UpdateWindow(" + window + ")");
  const int initialized = CallLog::IndexOf("Graphics::Initialize(" + window + ")");
  // Rules out a ShowWindow that was never logged. The two comparisons after it then place the
  // other calls at later, real positions.
  ASSERT_GE(shown, 0);
  EXPECT_LT(shown, updated);
  EXPECT_LT(updated, initialized);
}

TEST_F(ApplicationTest, ClosingTheWindowEndsTheLoopShutsDownOnceAfterItIsGoneAndExitsZero) {
  // The first empty queue gives the one frame, then comes the close. The last Empty would give a
  // second frame if the posted quit did not come ahead of it, which the count of one Render below
  // rules out.
  FakeWin32::state.peeks = {Empty(), Message(WM_CLOSE), Empty()};

  EXPECT_EQ(RunWinMain(), 0);

  EXPECT_EQ(Count("DestroyWindow(" + CallLog::Handle(FakeWin32::MainWindow()) + ")"), 1);
  EXPECT_EQ(Count("PostQuitMessage(0)"), 1);
  // This count and the next agree only if the single shutdown is the one made after the window has
  // gone.
  EXPECT_EQ(Count("Graphics::ShutDown"), 1);
  EXPECT_EQ(Count("Graphics::ShutDown(window gone)"), 1);
  EXPECT_EQ(CallLog::Entries().back(), "Graphics::ShutDown(window gone)");
  // The quit message is removed on the pass after the close; no frame runs
  // once it has arrived.
  EXPECT_EQ(Count("Graphics::Render"), 1);
}

struct WatchCase {
  const char *name;
  const char *commandLine;
  // How many times the watch must be started, 0 or 1; it also decides whether the order of calls
  // is checked.
  int watched;
};

class WatchTest : public ApplicationTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(WatchTest, TheFilesAreWatchedAfterInitializeBeforeAnyFrameUnlessTheLineSaysNoWatch) {
  // One empty queue before the quit, so that there is a frame for the watch to come before.
  FakeWin32::state.peeks = {Empty(), Message(WM_QUIT, 0)};

  RunWinMain(SW_SHOWNORMAL, GetParam().commandLine);

  ASSERT_EQ(Count("Graphics::WatchMaterial"), GetParam().watched);
  if (GetParam().watched) {
    const int watched = CallLog::IndexOf("Graphics::WatchMaterial");
    EXPECT_LT(
        CallLog::IndexOf("Graphics::Initialize(" + CallLog::Handle(FakeWin32::MainWindow()) + ")"),
        watched);
    EXPECT_LT(watched, CallLog::IndexOf("Graphics::Render"));
  }
}

// OtherWords shows that unknown arguments leave the watch on, and NoWatch that the switch is found
// after another word.
INSTANTIATE_TEST_SUITE_P(Lines, WatchTest,
                         ::testing::Values(WatchCase{"Empty", "", 1},
                                           WatchCase{"OtherWords", "ignored -x", 1},
                                           WatchCase{"NoWatch", "-x --no-watch", 0}),
                         CaseName<WatchCase>);

TEST_F(ApplicationTest, QuitPostedFromElsewhereGivesItsCodeAsTheExitCode) {
  // No window is closed here. The 42 travels in the quit message itself and must come back as
  // WinMain's result, where a close gives 0.
  FakeWin32::state.peeks = {Empty(), Message(WM_QUIT, 42)};

  EXPECT_EQ(RunWinMain(), 42);

  // Even the quit message goes through translation and dispatch.
  EXPECT_EQ(Count("TranslateMessage(" + std::to_string(WM_QUIT) + ")"), 1);
  EXPECT_EQ(Count("DispatchMessageA(" + std::to_string(WM_QUIT) + ")"), 1);
  EXPECT_EQ(Count("Graphics::ShutDown"), 1);
}

TEST_F(ApplicationTest, EachPassHandlesOneMessageAndFramesRunOnlyOnAnEmptyQueue) {
  // Seven passes: four messages, the quit included, and three empty queues, so three frames are
  // expected.
  FakeWin32::state.peeks = {
      Message(WM_MOUSEMOVE), Message(WM_KEYDOWN), Empty(), Message(WM_PAINT), Empty(), Empty(),
      Message(WM_QUIT, 0)};

  RunWinMain();

  std::vector<std::string> loop;
  // Keeps only the calls that show the loop's order. A dispatch is matched by its beginning
  // because its message number follows; the other two are matched whole.
  for (const std::string &entry : CallLog::Entries())
    if (entry.rfind("DispatchMessageA", 0) == 0 || entry == "Movement::Update" ||
        entry == "Graphics::Render")
      loop.push_back(entry);
  const std::vector<std::string> expected = {"DispatchMessageA(" + std::to_string(WM_MOUSEMOVE) +
                                                 ")",
                                             "DispatchMessageA(" + std::to_string(WM_KEYDOWN) + ")",
                                             "Movement::Update",
                                             "Graphics::Render",
                                             "DispatchMessageA(" + std::to_string(WM_PAINT) + ")",
                                             "Movement::Update",
                                             "Graphics::Render",
                                             "Movement::Update",
                                             "Graphics::Render",
                                             "DispatchMessageA(" + std::to_string(WM_QUIT) + ")"};
  EXPECT_EQ(loop, expected);
  // One peek for each scripted entry. The null window and zero filters let through every message
  // of the thread, which WM_QUIT needs, as it belongs to no window.
  EXPECT_EQ(Count("PeekMessageA(0x0, 0, 0, " + std::to_string(PM_REMOVE) + ")"), 7);
}

TEST_F(ApplicationTest, FrameTimesAreCounterDifferencesSinceTheSampleTakenAfterInitialize) {
  // 2^40 is far beyond a float's exact range: the difference must be taken
  // in 64 bits before it is narrowed.
  const int64_t start = int64_t{1} << 40;
  FakeWin32::state.useScriptedCounter = true;
  // A thousand ticks a second, so a difference of 250 ticks is 0.25 seconds.
  FakeWin32::state.frequency = 1000;
  // The first sample is the starting point and the other three belong to the frames: 1000, 250 and
  // 2000 ticks apart, giving 1, 0.25 and 2 seconds. The WM_PAINT pass must take no sample, or the
  // later frames would get the wrong ones. Near 2^40 neighbouring floats are 131072 apart, so
  // samples narrowed first would lose these differences.
  FakeWin32::state.counterSamples = {start, start + 1000, start + 1250, start + 3250};
  FakeWin32::state.peeks = {Empty(), Message(WM_PAINT), Empty(), Empty(), Message(WM_QUIT, 0)};

  RunWinMain();

  // Compared exactly, which is sound because 1, 0.25 and 2 have exact float values.
  EXPECT_EQ(ShellStandIns::frameTimes, (std::vector<float>{1.0f, 0.25f, 2.0f}));
  // The clock starts only after initialisation.
  EXPECT_LT(
      CallLog::IndexOf("Graphics::Initialize(" + CallLog::Handle(FakeWin32::MainWindow()) + ")"),
      CallLog::IndexOf("QueryPerformanceFrequency"));
  EXPECT_LT(CallLog::IndexOf("QueryPerformanceFrequency"),
            CallLog::IndexOf("QueryPerformanceCounter"));
  // The frequency is read once for the run, not once a frame.
  EXPECT_EQ(Count("QueryPerformanceFrequency"), 1);
}

// The allocations of a whole run, start-up and shutdown included, with so
// many frames.
long AllocationsOfARunWith(size_t frames) {
  // Reset here as well as in SetUp, because one test calls this twice and the second run must
  // start from the same state as the first.
  CallLog::Reset();
  FakeWin32::Reset();
  ShellStandIns::Reset();
  // The list gains an entry each frame. Its room is taken before the counting starts, so that its
  // growth is not counted against the loop.
  ShellStandIns::frameTimes.reserve(frames);
  for (size_t i = 0; i < frames; ++i)
    FakeWin32::state.peeks.push_back(Empty());
  FakeWin32::state.peeks.push_back(Message(WM_QUIT, 0));
  // Building the log's text would allocate on each call, so recording is off for the counted run
  // and back on after it.
  CallLog::SetRecording(false);
  AllocationCounter::Start();
  char commandLine[] = "ignored";
  // Called directly and not through RunWinMain, which keeps that helper's string out of the count.
  WinMain(kInstance, nullptr, commandLine, SW_SHOWNORMAL);
  const long allocations = AllocationCounter::Stop();
  CallLog::SetRecording(true);
  // Without this check, a loop that ended early would give equal counts and prove nothing.
  EXPECT_EQ(ShellStandIns::frameTimes.size(), frames);
  return allocations;
}

TEST_F(ApplicationTest, AFrameOfTheLoopAllocatesNothing) {
  // Start-up and shutdown cost the same in both runs and cancel out. A single allocation in each
  // frame would make the counts differ by 999.
  EXPECT_EQ(AllocationsOfARunWith(1000), AllocationsOfARunWith(1));
}

TEST_F(ApplicationTest, FailedInitializeEndsTheRunAtOnceWithoutFrames) {
  // Set after SetUp's reset and before the run, so that the renderer reports a failed start.
  ShellStandIns::initializeResult = false;

  EXPECT_EQ(RunWinMain(), 0);

  // The loop is not entered at all, not even to look for a message.
  EXPECT_EQ(Count("PeekMessageA"), 0);
  EXPECT_EQ(Count("Movement::Update"), 0);
  EXPECT_EQ(Count("Graphics::Render"), 0);
  EXPECT_EQ(Count("Graphics::WatchMaterial"), 0);
  // The shutdown runs once even though the start failed, so it has to cope with a renderer that is
  // only partly set up.
  EXPECT_EQ(Count("Graphics::ShutDown"), 1);
}

struct WindowProcCase {
  const char *name;
  UINT message;
  // For a message passed on, this is what the fake DefWindowProcA returns, so the row shows that
  // its result is handed back unchanged.
  LRESULT result;
  // The whole expected log entry, or the bare name DefWindowProcA, which the test completes with
  // the arguments.
  const char *call;
};

// Does not derive from ApplicationTest, so the test body resets the log and the fakes itself.
class WindowProcTest : public ::testing::TestWithParam<WindowProcCase> {};

TEST_P(WindowProcTest, HandlesCloseAndDestroyAndPassesEverythingElseOn) {
  CallLog::Reset();
  FakeWin32::Reset();
  const WindowProcCase &c = GetParam();
  const HWND window = FakeWin32::MainWindow();

  // The two parameters differ, so that swapping them on the way to DefWindowProcA would show in
  // the log.
  EXPECT_EQ(WindowProc(window, c.message, 7, 9), c.result);

  std::string expected = c.call;
  // For the Size row, whose message is number 5, this gives "DefWindowProcA(0x1000, 5, 7, 9)".
  if (expected == "DefWindowProcA")
    expected += "(" + CallLog::Handle(window) + ", " + std::to_string(c.message) + ", 7, 9)";
  // Exactly one call for each message. A close therefore only destroys the window, and the quit is
  // posted when WM_DESTROY arrives.
  ASSERT_EQ(CallLog::Entries().size(), 1u);
  EXPECT_EQ(CallLog::Entries()[0], expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WindowProcTest,
    ::testing::Values(WindowProcCase{"Close", WM_CLOSE, 0, "DestroyWindow(0x1000)"},
                      WindowProcCase{"Destroy", WM_DESTROY, 0, "PostQuitMessage(0)"},
                      WindowProcCase{"KeyDown", WM_KEYDOWN, 0x5EED, "DefWindowProcA"},
                      WindowProcCase{"Paint", WM_PAINT, 0x5EED, "DefWindowProcA"},
                      WindowProcCase{"Size", WM_SIZE, 0x5EED, "DefWindowProcA"}),
    CaseName<WindowProcCase>);

} // namespace
