/*
 * Implements the Windows side of the single-instance channel: TMailSlot creates a mailslot that
 * only the current user may use, and its owner, queryInfo, read, write and announce overrides give
 * the shared routines (PendingInfo, ReadSlotMessage, WriteSlotMessage, HandOver, ServeChannel)
 * real handles, file writes and a broadcast window message. A first start holds the mailslot
 * handle and serves the channel when the broadcast reaches HandleMessage. A second start has no
 * handle: it opens the slot by path for each message, then broadcasts. FunctionWindow turns a
 * plain callback into the ChannelWindow that ServeChannel reports to.
 */
#include "Tmailslot.h"

#include <cstdlib>

#include "win32_log.h"

namespace ringdeck::panel::win32 {

namespace {

// Holds only a reference to the caller's std::function. It is built as a local inside
// HandleMessage and used for one ServeChannel call, so it must not outlive that call.
class FunctionWindow final : public ChannelWindow {
 public:
  explicit FunctionWindow(const std::function<void()>& front) : front_(front) {}
  // Plays the default system sound for a request that is not aimed at the main window.
  void beep() override { MessageBeep(0); }
  void bringToFront() override {
    // An empty function turns a bring-to-front request into nothing.
    if (front_) front_();
  }

 private:
  const std::function<void()>& front_;
};

}  // namespace

// Any failure logs, returns with ready_ false, and so makes attributes() null; CreateMailslotA
// then falls back to the default security.
OwnUserOnly::OwnUserOnly() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    ringdeck::win32::logLastError("OpenProcessToken");
    return;
  }
  DWORD size = 0;
  // This first call only asks for the size: it fails for lack of a buffer and sets size. The
  // second call fills user_.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  user_.resize(size);
  const bool gotUser = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
  CloseHandle(token);
  if (!gotUser) {
    ringdeck::win32::logLastError("GetTokenInformation");
    return;
  }
  // sid points into user_ and the descriptor will point at acl_, so both buffers must live as long
  // as this object; copying is deleted for that reason.
  PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
  // ACCESS_ALLOWED_ACE ends in a DWORD SidStart where the SID begins. The header plus the ACE
  // minus that DWORD plus the SID's length therefore holds exactly one ACE for this SID.
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  acl_.resize(aclSize);
  auto* acl = reinterpret_cast<PACL>(acl_.data());
  // A present DACL whose only ACE allows GENERIC_ALL to this SID lets in this user and no one
  // else.
  if (!InitializeAcl(acl, aclSize, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
      !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) {
    ringdeck::win32::logLastError("InitializeAcl");
    return;
  }
  // bInheritHandle FALSE: child processes do not inherit the mailslot handle.
  attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  ready_ = true;
}

DWORD CurrentSessionId() {
  DWORD session = 0;
  // On failure every process falls back to session 0 and so to the same slot name.
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return 0;
  return session;
}

TMailSlot::TMailSlot(std::string_view name)
    : slotPath(slotPathFor(name)), processId(GetCurrentProcessId()) {
  // Only this user's programs may write the channel, or read it. Failure is the ordinary sign
  // of a running instance (the name exists); no log.
  OwnUserOnly security;
  // Read time-out 0 makes a read of an empty slot return at once instead of blocking the
  // user-interface thread. If creation fails, slotHandle stays INVALID_HANDLE_VALUE and owner()
  // reports a second instance.
  slotHandle = CreateMailslotA(slotPath.c_str(), kSlotMessageSize, 0, security.attributes());
  // Both the owner and a second start register this: the same string gives the same id in every
  // process, which is how the owner recognises the second start's broadcast.
  messageId = RegisterWindowMessageA(slotPath.c_str());
  if (messageId == 0) ringdeck::win32::logLastError("RegisterWindowMessageA");
}

TMailSlot::~TMailSlot() { Close(); }

void TMailSlot::Close() {
  // Resetting the handle lets the destructor run safely after an explicit Close, since the handle
  // is then not closed twice.
  if (slotHandle != INVALID_HANDLE_VALUE) CloseHandle(slotHandle);
  slotHandle = INVALID_HANDLE_VALUE;
}

bool TMailSlot::owner() const { return slotHandle != INVALID_HANDLE_VALUE; }

bool TMailSlot::PendingInfo(DWORD& count, DWORD& nextSize) {
  std::uint32_t c = 0;
  std::uint32_t n = 0;
  // Uses std::uint32_t locals because DWORD is a distinct type and cannot bind to the shared
  // routine's reference parameters.
  const bool pending = panel::PendingInfo(*this, c, n);
  count = c;
  nextSize = n;
  return pending;
}

bool TMailSlot::ReadSlotMessage(SlotMessage& message) {
  return panel::ReadSlotMessage(*this, message);
}

bool TMailSlot::WriteSlotMessage(std::uint32_t kind, std::string_view text) {
  return panel::WriteSlotMessage(*this, processId, kind, text);
}

void TMailSlot::AnnounceMail() { announce(); }

bool TMailSlot::HandleMessage(UINT message, HWND addressedTo, HWND mainWindow, HWND activeForm,
                              const std::function<void()>& bringToFront) {
  // A messageId of 0 means registration failed; without this test, message 0 would be taken for
  // the broadcast.
  if (messageId == 0 || message != messageId) return false;
  // Aimed when this copy of the broadcast came to the main window, or the user's last active form
  // is the main window. With no main window, nothing is aimed and the request only beeps.
  const bool aimed = mainWindow != nullptr && (addressedTo == mainWindow || activeForm == mainWindow);
  FunctionWindow window(bringToFront);
  ServeChannel(*this, aimed, window);
  return true;
}

bool TMailSlot::queryInfo(std::uint32_t& nextSize, std::uint32_t& count) {
  DWORD next = 0;
  DWORD waiting = 0;
  if (!GetMailslotInfo(slotHandle, nullptr, &next, &waiting, nullptr)) {
    ringdeck::win32::logLastError("GetMailslotInfo");
    return false;
  }
  nextSize = next;
  count = waiting;
  return true;
}

bool TMailSlot::read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t& bytesRead) {
  DWORD got = 0;
  if (!ReadFile(slotHandle, buffer, size, &got, nullptr)) {
    ringdeck::win32::logLastError("ReadFile");
    return false;
  }
  bytesRead = got;
  return true;
}

bool TMailSlot::write(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& written) {
  // Opened by path for each message because a second start has no slotHandle; FILE_SHARE_READ lets
  // the owner keep reading.
  HANDLE file = CreateFileA(slotPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ringdeck::win32::logLastError("CreateFileA");
    return false;
  }
  DWORD put = 0;
  const BOOL ok = WriteFile(file, bytes, size, &put, nullptr);
  if (!ok) ringdeck::win32::logLastError("WriteFile");
  CloseHandle(file);
  // A failed WriteFile still returns true but sets written to 0, so the caller's size check
  // reports the message as not sent; only a failed open returns false.
  written = ok ? put : 0;
  return true;
}

void TMailSlot::announce() {
  DWORD recipients = BSM_APPLICATIONS;
  // 0x12: post (do not wait for the receivers) and skip this process's own windows.
  BroadcastSystemMessageA(BSF_IGNORECURRENTTASK | BSF_POSTMESSAGE, &recipients, messageId, 0, 0);
}

void HandOverToRunningInstance(TMailSlot& slot, const std::vector<std::string>& arguments) {
  // The user just started this process, so it may pass the foreground on; without this the
  // running instance could only flash in the taskbar.
  AllowSetForegroundWindow(ASFW_ANY);
  // Every message carries the process id taken at construction as its sender.
  HandOver(slot, slot.processId, arguments);
}

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  // Starts at 1 to skip the program path; a null __argv gives an empty list.
  for (int i = 1; __argv != nullptr && i < __argc; ++i) arguments.emplace_back(__argv[i]);
  return arguments;
}

void BringApplicationToFront(HWND mainWindow) {
  // Minimising and then restoring leaves the window restored whatever state it was in.
  // SetForegroundWindow can then take the foreground that the second start released with
  // AllowSetForegroundWindow.
  ShowWindow(mainWindow, SW_MINIMIZE);
  ShowWindow(mainWindow, SW_RESTORE);
  SetForegroundWindow(mainWindow);
}

}  // namespace ringdeck::panel::win32
