// The end-to-end tests' eyes and hands inside Wine. It starts the program,
// then answers each command line on standard input with one JSON line on
// standard output. It looks only at windows of the process it started, so
// tests on other displays of the same prefix cannot confuse it.
//
//   start COMMAND LINE     -> {"pid":..}
//
// Texts come as UTF-8, whatever the code pages: the probe reads them wide.
//   window TIMEOUT_MS      -> the main window's class, title, rectangles, styles
//   box TIMEOUT_MS         -> the next message box's caption, text, owner, icon,
//                             rectangle, the screen rectangles of its text, icon
//                             and OK button, and the screen's size
//   ok                     -> presses OK on the last box found, waits for it to go
//   answers TIMEOUT_MS     -> whether the main window's thread answers a sent
//                             message within the time: it does so only when
//                             it takes messages (its loop, or a box's)
//   close                  -> posts WM_CLOSE to the main window
//   quit CODE              -> posts WM_QUIT with CODE to the program's thread
//   wait TIMEOUT_MS        -> {"exited":true,"code":N} or {"exited":false}
//   handles                -> {"handles":N}: the program's open handles
//   kill                   -> ends the program
#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

PROCESS_INFORMATION s_process = {};
HWND s_mainWindow = nullptr;
HWND s_box = nullptr;

// A JSON string of UTF-8 text: control characters escaped, the rest as it is.
std::string Quote(const std::string &text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string Handle(HWND window) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llu",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return text;
}

std::string ClassOf(HWND window) {
  char name[256] = "";
  if (window)
    GetClassNameA(window, name, sizeof(name));
  return name;
}

std::string Utf8(const wchar_t *text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(size > 0 ? size - 1 : 0, '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
  return utf8;
}

std::string TextOf(HWND window) {
  wchar_t text[4096] = L"";
  if (window)
    GetWindowTextW(window, text, sizeof(text) / sizeof(text[0]));
  return Utf8(text);
}

struct Search {
  bool wantBox;
  HWND found;
};

BOOL CALLBACK FindOwnWindow(HWND window, LPARAM parameter) {
  Search *search = reinterpret_cast<Search *>(parameter);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != s_process.dwProcessId || !IsWindowVisible(window))
    return TRUE;
  const bool isBox = ClassOf(window) == "#32770";
  if (isBox != search->wantBox)
    return TRUE;
  search->found = window;
  return FALSE;
}

HWND WaitForWindow(bool wantBox, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    Search search = {wantBox, nullptr};
    EnumWindows(FindOwnWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found)
      return search.found;
    if (GetTickCount() - start >= timeoutMs)
      return nullptr;
    if (WaitForSingleObject(s_process.hProcess, 50) == WAIT_OBJECT_0)
      return nullptr;
  }
}

HWND s_iconControl = nullptr;

BOOL CALLBACK FindIconControl(HWND child, LPARAM) {
  if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    s_iconControl = child;
    return FALSE;
  }
  return TRUE;
}

std::vector<COLORREF> Grab(HDC source, int x, int y, int width, int height) {
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  std::vector<COLORREF> pixels;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      pixels.push_back(GetPixel(memory, i, j));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return pixels;
}

// Icon handles are private to each process in Wine, so the box's icon is
// told apart by its picture: the pixels on screen against each stock icon
// drawn here over the same background.
std::string IconOf(HWND box) {
  s_iconControl = nullptr;
  EnumChildWindows(box, FindIconControl, 0);
  if (!s_iconControl || !IsWindowVisible(s_iconControl))
    return "none";
  RECT rect;
  GetWindowRect(s_iconControl, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0)
    return "none";
  HDC screen = GetDC(nullptr);
  const std::vector<COLORREF> shown = Grab(screen, rect.left, rect.top, width, height);

  struct Stock {
    const char *name;
    LPCSTR id;
  };
  const Stock stocks[] = {{"error", IDI_HAND},
                          {"warning", IDI_EXCLAMATION},
                          {"information", IDI_ASTERISK},
                          {"question", IDI_QUESTION}};
  std::string best = "unknown";
  for (const Stock &stock : stocks) {
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH background = CreateSolidBrush(shown[0]);
    RECT all = {0, 0, width, height};
    FillRect(memory, &all, background);
    DeleteObject(background);
    DrawIconEx(memory, 0, 0, LoadIconA(nullptr, stock.id), 0, 0, 0, nullptr, DI_NORMAL);
    int different = 0;
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        const COLORREF a = GetPixel(memory, i, j), b = shown[j * width + i];
        if (std::abs(GetRValue(a) - GetRValue(b)) > 8 ||
            std::abs(GetGValue(a) - GetGValue(b)) > 8 || std::abs(GetBValue(a) - GetBValue(b)) > 8)
          ++different;
      }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    if (different * 50 < width * height) {
      best = stock.name;
      break;
    }
  }
  ReleaseDC(nullptr, screen);
  return best;
}

void Reply(const std::string &json) {
  std::fputs(json.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Fail(const std::string &why) {
  Reply("{\"error\":" + Quote(why) + "}");
}

void Start(const std::string &commandLine) {
  // The program writes both its outputs where the probe writes its errors,
  // never into the replies: Wine's shader compiler writes a line feed to
  // standard output for each line of a block comment.
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  // Nothing to read: the probe's own input is its commands.
  SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
  HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  startup.hStdInput = nothing;
  startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &s_process);
  const DWORD error = GetLastError();
  if (nothing != INVALID_HANDLE_VALUE)
    CloseHandle(nothing);
  if (!started)
    return Fail("CreateProcessA failed: " + std::to_string(error));
  Reply("{\"pid\":" + std::to_string(s_process.dwProcessId) + "}");
}

void DescribeWindow(DWORD timeoutMs) {
  s_mainWindow = WaitForWindow(false, timeoutMs);
  if (!s_mainWindow)
    return Fail("no window");
  RECT outer, client;
  GetWindowRect(s_mainWindow, &outer);
  GetClientRect(s_mainWindow, &client);
  POINT origin = {0, 0};
  ClientToScreen(s_mainWindow, &origin);
  char json[1024];
  std::snprintf(json, sizeof(json),
                ",\"rect\":[%ld,%ld,%ld,%ld],\"client\":[%ld,%ld,%ld,%ld],\"style\":%lu,"
                "\"exstyle\":%lu}",
                outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, origin.x,
                origin.y, client.right - client.left, client.bottom - client.top,
                static_cast<unsigned long>(GetWindowLongA(s_mainWindow, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongA(s_mainWindow, GWL_EXSTYLE)));
  Reply("{\"hwnd\":" + Handle(s_mainWindow) + ",\"class\":" + Quote(ClassOf(s_mainWindow)) +
        ",\"title\":" + Quote(TextOf(s_mainWindow)) + json);
}

void DescribeBox(DWORD timeoutMs) {
  s_box = WaitForWindow(true, timeoutMs);
  if (!s_box)
    return Reply("{\"box\":false}");
  // Let the box finish drawing before its icon is looked at.
  Sleep(200);
  wchar_t text[8192] = L"";
  GetDlgItemTextW(s_box, 0xFFFF, text, sizeof(text) / sizeof(text[0]));
  const HWND owner = GetWindow(s_box, GW_OWNER);
  RECT outer;
  GetWindowRect(s_box, &outer);
  char rect[128];
  std::snprintf(rect, sizeof(rect), ",\"rect\":[%ld,%ld,%ld,%ld],\"screen\":[%d,%d]", outer.left,
                outer.top, outer.right - outer.left, outer.bottom - outer.top,
                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // IconOf finds the icon control.
  const std::string icon = IconOf(s_box);
  // Where the box's text, icon and OK button are on the screen, so that the
  // tests can look at what is drawn there.
  std::string parts;
  const HWND controls[] = {GetDlgItem(s_box, 0xFFFF), s_iconControl, GetDlgItem(s_box, IDOK)};
  const char *names[] = {"text", "icon", "ok"};
  for (int i = 0; i < 3; ++i) {
    RECT part = {};
    if (!controls[i] || !GetWindowRect(controls[i], &part))
      continue;
    char entry[96];
    std::snprintf(entry, sizeof(entry), "%s\"%s\":[%ld,%ld,%ld,%ld]", parts.empty() ? "" : ",",
                  names[i], part.left, part.top, part.right - part.left, part.bottom - part.top);
    parts += entry;
  }
  Reply("{\"box\":true,\"hwnd\":" + Handle(s_box) + rect + ",\"parts\":{" + parts + "}" +
        ",\"caption\":" + Quote(TextOf(s_box)) + ",\"text\":" + Quote(Utf8(text)) +
        ",\"owner\":" + Handle(owner) + ",\"icon\":" + Quote(icon) + "}");
}

void PressOk() {
  HWND button = s_box ? GetDlgItem(s_box, IDOK) : nullptr;
  if (!button)
    return Fail("no OK button");
  DWORD_PTR result;
  SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result);
  for (int i = 0; i < 100 && IsWindow(s_box); ++i)
    Sleep(20);
  const bool gone = !IsWindow(s_box);
  s_box = nullptr;
  Reply(gone ? "{\"pressed\":true}" : "{\"pressed\":false}");
}

void Wait(DWORD timeoutMs) {
  if (WaitForSingleObject(s_process.hProcess, timeoutMs) != WAIT_OBJECT_0)
    return Reply("{\"exited\":false}");
  DWORD code = 0;
  GetExitCodeProcess(s_process.hProcess, &code);
  Reply("{\"exited\":true,\"code\":" + std::to_string(code) + "}");
}

// The program's open handles, as the system's list of every handle has
// them (GetProcessHandleCount is a stub under Wine, which says 0).
void CountHandles() {
  std::vector<unsigned char> buffer(1 << 20);
  NTSTATUS status;
  ULONG needed = 0;
  while ((status = NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                            static_cast<ULONG>(buffer.size()), &needed)) ==
             static_cast<NTSTATUS>(0xC0000004L) &&
         buffer.size() < (size_t{1} << 28))
    buffer.resize(std::max<size_t>(needed, buffer.size() * 2));
  if (status < 0)
    return Fail("NtQuerySystemInformation failed: " + std::to_string(status));
  const auto *all = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION *>(buffer.data());
  unsigned long count = 0;
  for (ULONG i = 0; i < all->Count; ++i)
    count += all->Handle[i].OwnerPid == s_process.dwProcessId;
  Reply("{\"handles\":" + std::to_string(count) + "}");
}

} // namespace

int main() {
  char line[8192];
  while (std::fgets(line, sizeof(line), stdin)) {
    std::string command(line);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
      command.pop_back();
    const size_t space = command.find(' ');
    const std::string verb = command.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : command.substr(space + 1);
    const DWORD number = static_cast<DWORD>(std::strtoul(argument.c_str(), nullptr, 10));
    if (verb == "start")
      Start(argument);
    else if (verb == "window")
      DescribeWindow(number);
    else if (verb == "box")
      DescribeBox(number);
    else if (verb == "ok")
      PressOk();
    else if (verb == "answers") {
      DWORD_PTR result = 0;
      const bool answered = s_mainWindow && SendMessageTimeoutA(s_mainWindow, WM_NULL, 0, 0,
                                                                SMTO_NORMAL, number, &result);
      Reply(answered ? "{\"answered\":true}" : "{\"answered\":false}");
    } else if (verb == "close")
      Reply(PostMessageA(s_mainWindow, WM_CLOSE, 0, 0) ? "{\"posted\":true}"
                                                       : "{\"posted\":false}");
    else if (verb == "quit")
      Reply(PostThreadMessageA(s_process.dwThreadId, WM_QUIT, number, 0) ? "{\"posted\":true}"
                                                                         : "{\"posted\":false}");
    else if (verb == "wait")
      Wait(number);
    else if (verb == "handles")
      CountHandles();
    else if (verb == "kill")
      // TerminateProcess only starts the end; the reply waits for it, 10 s at most.
      Reply(TerminateProcess(s_process.hProcess, 99) &&
                    WaitForSingleObject(s_process.hProcess, 10000) == WAIT_OBJECT_0
                ? "{\"killed\":true}"
                : "{\"killed\":false}");
    else
      Fail("unknown command " + verb);
  }
  if (s_process.hProcess && WaitForSingleObject(s_process.hProcess, 0) != WAIT_OBJECT_0)
    TerminateProcess(s_process.hProcess, 99);
  return 0;
}
