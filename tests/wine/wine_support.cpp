/*
 * Supplies process, timing, input, pipe and window tools to tests that run the suite's programs
 * under Wine. Several pieces run a thread of their own: InputObserver's low-level hooks, the hub
 * wait of VirtualDevices, StandInWindow's message loop and MessageBoxWatcher's polling. Each hands
 * results back under a mutex or through atomics, and each destructor ends and joins its thread.
 * waitUntil pumps the calling thread's messages while it polls, because the programs under test
 * may send to that thread's windows. HelperStateQuery sends a query to the helper's window and
 * receives its WM_COPYDATA answer on a StandInWindow.
 */
#include "wine_support.h"

#include <algorithm>
#include <cstdio>

#include "protocol.h"
#include "virtual_device_protocol.h"

namespace ringdeck::wine {

std::string programDirectory() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // For "C:\t\a.exe" this keeps "C:\t\"; with no separator at all, npos + 1 wraps to 0 and the
  // result is empty.
  std::string dir(path, n);
  return dir.substr(0, dir.find_last_of("\\/") + 1);
}

std::string windowsPath(const std::string& unixPath) {
  // "/home/x/a.exe" becomes "Z:\home\x\a.exe".
  std::string p = "Z:" + unixPath;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// ---- StandInsTrusted

namespace {
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvanelRingDeck";
constexpr const char* kInstallLocation = "InstallLocation";

void writeInstallLocation(const std::optional<std::string>& folder) {
  HKEY key = nullptr;
  // KEY_WOW64_64KEY writes the 64-bit registry view; when the key cannot be opened, nothing is
  // recorded and nothing is reported.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (folder) {
    // The size includes the terminating zero that REG_SZ data carries.
    RegSetValueExA(key, kInstallLocation, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
                   static_cast<DWORD>(folder->size() + 1));
  } else {
    RegDeleteValueA(key, kInstallLocation);
  }
  RegCloseKey(key);
}
}  // namespace

StandInsTrusted::StandInsTrusted(const std::string& folder) {
  char value[1024] = {};
  // One byte is held back so that value always stays zero-terminated.
  DWORD size = sizeof value - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kUninstallKey, kInstallLocation, RRF_RT_REG_SZ,
                   nullptr, value, &size) == ERROR_SUCCESS) {
    previous_ = value;
  }
  // When nothing was recorded before, previous_ stays empty and the destructor deletes the value
  // rather than writing one.
  writeInstallLocation(folder);
}

StandInsTrusted::~StandInsTrusted() { writeInstallLocation(previous_); }

std::string copyOutsideTheSuite(const std::string& exe) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // GetTempPathA ends its path with a backslash, so the folder sits directly under the temporary
  // folder.
  const std::string folder = std::string(temp) + "ringdeck-outsider";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string copy = folder + "\\" + exe.substr(exe.find_last_of("\\/") + 1);
  // FALSE lets the copy overwrite one left by an earlier run; a folder that already exists makes
  // CreateDirectoryA fail, and that failure is ignored.
  CopyFileA(exe.c_str(), copy.c_str(), FALSE);
  return copy;
}

std::string unixPathOf(const std::string& windowsPath) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  auto toUnix = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  // Each byte of the path becomes one wide character.
  const std::wstring wide(windowsPath.begin(), windowsPath.end());
  std::string out;
  if (char* unix = toUnix ? toUnix(wide.c_str()) : nullptr) {
    out = unix;
    // The name comes back on the process heap, so it is copied and then freed there.
    HeapFree(GetProcessHeap(), 0, unix);
  }
  return out;
}

ChildProcess::~ChildProcess() {
  if (info_.hProcess) {
    if (running()) {
      // A child still running is killed with exit code 9 and given up to 5 s to end before its
      // handles close.
      TerminateProcess(info_.hProcess, 9);
      WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
}

bool ChildProcess::start(const std::string& exe, const std::string& arguments) {
  // The executable's path is quoted, so one containing spaces stays a single first argument.
  std::string line = "\"" + exe + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // CreateProcessA may write into the command line, hence the mutable line.data().
  return CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info_) != FALSE;
}

std::optional<DWORD> ChildProcess::wait(DWORD timeoutMs) {
  if (!info_.hProcess) return std::nullopt;
  if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    // On timeout the child is killed, so the caller never leaves a child that outlives the wait.
    TerminateProcess(info_.hProcess, 9);
    WaitForSingleObject(info_.hProcess, 5000);
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

bool ChildProcess::running() const {
  return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

double nowMs() {
  static const double perMs = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    // Computed once; with a frequency of 10,000,000 ticks per second, perMs is 10,000.
    return static_cast<double>(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / perMs;
}

bool waitUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Messages first: what the predicate waits for may be sitting in this thread's queue.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (pred()) return true;
    // The unsigned subtraction stays correct across a wrap of the tick count.
    if (GetTickCount() - start > timeoutMs) return false;
    // Sleeps for at most 10 ms but wakes early when input arrives for this thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// ---- InputObserver

namespace {
// Low-level hooks take no context: the one observer of this process.
InputObserver* g_observer = nullptr;
std::function<void(std::string)> g_record;

char* hex2(char* out, unsigned v) {
  std::snprintf(out, 3, "%02X", v & 0xFF);
  return out;
}

LRESULT CALLBACK keyboardHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && g_record) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // Only injected input is recorded, so keys typed on the real keyboard are left out.
    if (k->flags & LLKHF_INJECTED) {
      char vk[3];
      // Virtual key 0x41 pressed with extra info 0 gives "key 41 down extra=0".
      std::string line = std::string("key ") + hex2(vk, k->vkCode) + ((k->flags & LLKHF_UP) ? " up" : " down");
      if (k->flags & LLKHF_EXTENDED) line += " ext";
      line += " extra=" + std::to_string(k->dwExtraInfo);
      g_record(line);
    }
  }
  // Every event is passed on, so the hooks only watch input and never swallow it.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == WM_MOUSEWHEEL && g_record) {
    const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    // The wheel delta is the signed high word: a mouseData of 0xFF880000 gives -120.
    const auto delta = static_cast<short>(HIWORD(m->mouseData));
    g_record("wheel " + std::to_string(delta) + " extra=" + std::to_string(m->dwExtraInfo));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

InputObserver::InputObserver() {
  g_observer = this;
  // Runs on the hook thread; onLine is called before the lock is taken, then the line is stored
  // and any waiter is woken.
  g_record = [this](std::string line) {
    if (onLine) onLine(line);
    std::lock_guard l(m_);
    lines_.push_back(std::move(line));
    cv_.notify_all();
  };
  // The constructor spins until run() has installed the hooks, so input that follows construction
  // is seen.
  thread_ = std::thread([this] { run(); });
  while (!ready_) Sleep(1);
}

InputObserver::~InputObserver() {
  // threadId_ is set before ready_, so the WM_QUIT posted here reaches the hook thread's loop.
  PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
  thread_.join();
  g_record = nullptr;
  g_observer = nullptr;
}

void InputObserver::run() {
  // Low-level hooks are served on the thread that installed them, which therefore has to run a
  // message loop.
  threadId_ = GetCurrentThreadId();
  MSG msg;
  // PostThreadMessageA fails until the thread has a queue, so the queue is created before ready_
  // is raised.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make the thread's queue
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HHOOK keys = SetWindowsHookExA(WH_KEYBOARD_LL, keyboardHook, instance, 0);
  HHOOK mouse = SetWindowsHookExA(WH_MOUSE_LL, mouseHook, instance, 0);
  ready_ = true;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  if (keys) UnhookWindowsHookEx(keys);
  if (mouse) UnhookWindowsHookEx(mouse);
}

std::vector<std::string> InputObserver::lines() {
  std::lock_guard l(m_);
  return lines_;
}

void InputObserver::clear() {
  std::lock_guard l(m_);
  lines_.clear();
}

bool InputObserver::waitForLines(std::size_t n, DWORD timeoutMs) {
  std::unique_lock l(m_);
  // Checks the count under the lock each time a line is pushed, so a line arriving before the wait
  // begins is not missed.
  return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return lines_.size() >= n; });
}

std::vector<std::string> InputObserver::settledLines(DWORD quietMs) {
  // Samples the count every quietMs: counts of 3, 5, 5 return after the third sleep with five
  // lines.
  std::size_t n = lines().size();
  for (;;) {
    Sleep(quietMs);
    const std::size_t now = lines().size();
    if (now == n) return lines();
    n = now;
  }
}

std::set<std::string> heldKeys(const std::vector<std::string>& lines) {
  std::set<std::string> down;
  for (const std::string& line : lines) {
    // rfind at position 0 tests the "key " prefix, so wheel lines are skipped.
    if (line.rfind("key ", 0) != 0) continue;
    const std::string vk = line.substr(4, 2);
    // Searches for " ext " with a space on each side because " extra=" always follows the flag.
    const bool ext = line.find(" ext ") != std::string::npos;
    const std::string key = ext ? vk + " ext" : vk;
    // "key 41 down ext extra=0" adds "41 ext"; a later "key 41 up ext ..." removes it.
    if (line.find(" down") != std::string::npos) {
      down.insert(key);
    } else {
      down.erase(key);
    }
  }
  return down;
}

// ---- VirtualDevices

namespace {
bool overlappedWait(HANDLE h, OVERLAPPED& ov, BOOL started, DWORD timeoutMs) {
  // A call that completed at once needs no wait.
  if (started) return true;
  const DWORD e = GetLastError();
  // ConnectNamedPipe reports this error when the engine connected before the call, which still
  // counts as connected.
  if (e == ERROR_PIPE_CONNECTED) return true;
  if (e != ERROR_IO_PENDING) return false;
  if (WaitForSingleObject(ov.hEvent, timeoutMs) != WAIT_OBJECT_0) {
    // Cancels the pending operation on timeout so the OVERLAPPED, which lives on the caller's
    // stack, is not written to after it returns.
    CancelIo(h);
    return false;
  }
  DWORD n;
  return GetOverlappedResult(h, &ov, &n, FALSE) != FALSE;
}

bool writeMessage(HANDLE h, const void* bytes, DWORD size) {
  OVERLAPPED ov{};
  // A manual-reset event, which the completing operation signals.
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD n = 0;
  const bool ok = overlappedWait(h, ov, WriteFile(h, bytes, size, &n, &ov), 5000);
  CloseHandle(ov.hEvent);
  return ok;
}

HANDLE makePipe(const char* name) {
  // The pipe is outbound only, in message mode, with a single instance and 4096-byte buffers, so
  // each write reaches the engine as one message.
  return CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1,
                          4096, 4096, 0, nullptr);
}

bool connect(HANDLE pipe, DWORD timeoutMs) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const bool ok = overlappedWait(pipe, ov, ConnectNamedPipe(pipe, &ov), timeoutMs);
  CloseHandle(ov.hEvent);
  return ok;
}
}  // namespace

VirtualDevices::VirtualDevices() {
  hub_ = makePipe(engine::kVirtualHubPipe);
  if (hub_ != INVALID_HANDLE_VALUE) {
    // Connecting waits up to 60 s on a thread of its own, so the constructor returns at once and
    // waitForEngine polls the flag.
    hubWaiter_ = std::thread([this] { hubConnected_ = connect(hub_, 60000); });
  }
}

VirtualDevices::~VirtualDevices() {
  for (int i = 0; i < static_cast<int>(devices_.size()); ++i) unplug(i);
  if (hub_ != INVALID_HANDLE_VALUE) {
    // Cancelling the pending connect completes it and signals its event, which lets the waiting
    // thread return so the join can finish.
    CancelIoEx(hub_, nullptr);
    if (hubWaiter_.joinable()) hubWaiter_.join();
    DisconnectNamedPipe(hub_);
    CloseHandle(hub_);
  }
}

bool VirtualDevices::waitForEngine(DWORD timeoutMs) {
  return waitUntil([&] { return hubConnected_.load(); }, timeoutMs);
}

int VirtualDevices::plug(std::uint16_t vendor, std::uint16_t product, DWORD timeoutMs) {
  // The name holds the process id and a counter, as in "\\.\pipe\RingDeck.VirtualDevice.1234.0",
  // so no two devices of this run share a pipe.
  const std::string name = "\\\\.\\pipe\\RingDeck.VirtualDevice." + std::to_string(GetCurrentProcessId()) + "." +
                           std::to_string(next_++);
  HANDLE pipe = makePipe(name.c_str());
  if (pipe == INVALID_HANDLE_VALUE) return -1;
  // The name goes to the engine through the hub, and the engine is then given timeoutMs to connect
  // to the new pipe.
  if (!writeMessage(hub_, name.data(), static_cast<DWORD>(name.size())) || !connect(pipe, timeoutMs)) {
    CloseHandle(pipe);
    return -1;
  }
  std::uint8_t hello[engine::kVirtualHelloSize];
  engine::makeVirtualHello({vendor, product}, hello);
  writeMessage(pipe, hello, sizeof hello);
  devices_.push_back(pipe);
  // Numbers are never reused: an unplugged device keeps its slot as an invalid handle, so later
  // numbers stay stable.
  return static_cast<int>(devices_.size()) - 1;
}

bool VirtualDevices::send(int device, const std::uint8_t (&report)[8]) { return sendRaw(device, report, 8); }

bool VirtualDevices::sendRaw(int device, const void* bytes, DWORD size) {
  return deviceOpen(device) && writeMessage(devices_[static_cast<std::size_t>(device)], bytes, size);
}

void VirtualDevices::unplug(int device) {
  if (!deviceOpen(device)) return;
  HANDLE& h = devices_[static_cast<std::size_t>(device)];
  DisconnectNamedPipe(h);
  CloseHandle(h);
  // Marking the slot invalid makes later sends fail and makes a second unplug do nothing.
  h = INVALID_HANDLE_VALUE;
}

bool VirtualDevices::deviceOpen(int device) const {
  return device >= 0 && device < static_cast<int>(devices_.size()) &&
         devices_[static_cast<std::size_t>(device)] != INVALID_HANDLE_VALUE;
}

// ---- StandInWindow

StandInWindow::StandInWindow(const char* className, const char* title, Handler handler)
    : className_(className), handler_(std::move(handler)) {
  // The title is copied because the window is created later, on the new thread, after the caller's
  // pointer may be gone.
  std::string windowTitle = title ? title : "";
  thread_ = std::thread([this, windowTitle] {
    // The window belongs to this thread, so its messages are dispatched only by this thread's
    // loop.
    threadId_ = GetCurrentThreadId();
    WNDCLASSA cls{};
    cls.lpfnWndProc = proc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = className_.c_str();
    RegisterClassA(&cls);  // already registered by an earlier stand-in: fine
    HWND w = CreateWindowExA(0, className_.c_str(), windowTitle.c_str(), WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                             nullptr, GetModuleHandleA(nullptr), this);
    // Set last, which ends the constructor's wait once the window exists.
    window_ = w;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  });
  while (!window_) Sleep(1);
}

StandInWindow::~StandInWindow() {
  // DefWindowProcA answers WM_CLOSE by destroying the window, and its WM_DESTROY ends the loop, so
  // the join returns.
  PostMessageA(window_, WM_CLOSE, 0, 0);
  thread_.join();
}

LRESULT CALLBACK StandInWindow::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // Messages that arrive before WM_NCCREATE find no pointer stored and get default processing.
    SetWindowLongPtrA(w, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
  }
  auto* self = reinterpret_cast<StandInWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  if (msg == WM_DESTROY) {
    // Ending the loop lets the thread finish.
    PostQuitMessage(0);
    return 0;
  }
  LRESULT reply = 0;
  // The handler decides: true answers with reply, while false falls through to default processing.
  if (self && self->handler_ && self->handler_(msg, wp, lp, reply)) return reply;
  return DefWindowProcA(w, msg, wp, lp);
}

// ---- MessageBoxWatcher

namespace {
struct BoxSearch {
  const std::string* caption;
  std::vector<HWND> boxes;
};

BOOL CALLBACK findBoxes(HWND w, LPARAM lp) {
  auto& s = *reinterpret_cast<BoxSearch*>(lp);
  char cls[32] = {};
  char title[256] = {};
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, title, sizeof title);
  // Message boxes have the dialog class "#32770"; only an exact caption match is collected.
  if (std::string(cls) == "#32770" && *s.caption == title) s.boxes.push_back(w);
  return TRUE;
}

BOOL CALLBACK longestStatic(HWND w, LPARAM lp) {
  auto& text = *reinterpret_cast<std::string*>(lp);
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) == "Static") {
    char buffer[2048] = {};
    GetWindowTextA(w, buffer, sizeof buffer);
    // The longest static text is taken as the box's message, which leaves out statics with shorter
    // or empty text such as the icon.
    if (std::string(buffer).size() > text.size()) text = buffer;
  }
  return TRUE;
}
}  // namespace

MessageBoxWatcher::MessageBoxWatcher(std::string caption) : caption_(std::move(caption)) {
  thread_ = std::thread([this] {
    std::set<HWND> seen;
    // Polls every 20 ms until the destructor raises stop_.
    while (!stop_) {
      BoxSearch search{&caption_, {}};
      EnumWindows(findBoxes, reinterpret_cast<LPARAM>(&search));
      for (HWND box : search.boxes) {
        // The seen set keeps a box from being counted again while its close is still pending.
        if (!seen.insert(box).second) continue;
        std::string text;
        EnumChildWindows(box, longestStatic, reinterpret_cast<LPARAM>(&text));
        {
          std::lock_guard l(m_);
          texts_.push_back(text);
        }
        // Posting IDOK dismisses the box without blocking this thread on the box's owner.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
      }
      Sleep(20);
    }
  });
}

MessageBoxWatcher::~MessageBoxWatcher() {
  stop_ = true;
  thread_.join();
}

std::vector<std::string> MessageBoxWatcher::texts() {
  std::lock_guard l(m_);
  return texts_;
}

bool MessageBoxWatcher::waitForBoxes(std::size_t n, DWORD timeoutMs) {
  return waitUntil([&] { return texts().size() >= n; }, timeoutMs);
}

HelperStateQuery::HelperStateQuery()
    : reply_("RingDeckTestHelperState", "", [this](UINT m, WPARAM, LPARAM l, LRESULT& r) {
        // Only WM_COPYDATA is taken; it arrives on the reply window's own thread, under the mutex.
        if (m != WM_COPYDATA) return false;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
        std::lock_guard lock(m_);
        // Exactly cbData bytes are copied, so the text needs no terminating zero.
        state_.assign(static_cast<const char*>(data->lpData), data->cbData);
        // TRUE tells the sender the data was taken.
        r = TRUE;
        return true;
      }) {}

std::string HelperStateQuery::query() {
  {
    std::lock_guard lock(m_);
    // Cleared first, so an empty result means no answer arrived for this query.
    state_.clear();
  }
  HWND helper = FindWindowA(kHelperWindowClass, nullptr);
  if (!helper) return {};
  static const UINT message = RegisterWindowMessageA("Orvanel.RingDeck.Helper.State.Query");
  // The reply window's handle goes in wParam for the helper to answer through; the reply is
  // handled on that window's own thread, so this blocking send gives up only after 2 s.
  SendMessageTimeoutA(helper, message, reinterpret_cast<WPARAM>(reply_.handle()), 0, SMTO_NORMAL, 2000, nullptr);
  std::lock_guard lock(m_);
  return state_;
}

bool HelperStateQuery::shows(const std::string& line, DWORD timeoutMs) {
  return waitUntil([&] {
    last_ = query();
    // Newlines on both sides make only a whole line match: in "mode=on\nicon=x\n", "icon=x"
    // matches but "con=x" does not, and a last line with no newline never matches.
    return ("\n" + last_).find("\n" + line + "\n") != std::string::npos;
  }, timeoutMs);
}

}  // namespace ringdeck::wine
