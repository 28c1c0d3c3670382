#include "engine_setup.h"

#include <algorithm>

#include "protocol.h"

namespace ringdeck::engine {
namespace {

constexpr std::size_t kCommandLimit = 2048;  // registered command with its NUL
constexpr std::string_view kRunArgument = "-run";
constexpr int kQuitWaits = 50;
constexpr std::uint32_t kQuitWaitMs = 100;
// A service that never leaves stop-pending must not hang the uninstaller.
constexpr int kStopPolls = 60;

const char* runKeyFor(PlatformKind platform) {
  return platform == PlatformKind::Windows9x ? kRunServicesKey : kRunKey;
}

// What the person is told; in a silent run, what it means for the exit status instead.
class Answers {
 public:
  Answers(SetupDesktop& desktop, SetupMode mode) : desktop_(desktop), mode_(mode) {}
  void say(std::string_view text, MessageIcon icon, int silentStatus) {
    if (mode_ == SetupMode::Interactive) desktop_.message(text, icon);
    note(silentStatus);
  }
  // A failure comes before an engine left as it was.
  void note(int silentStatus) {
    if (silentStatus == kSilentFailed || status_ == kSilentDone) status_ = silentStatus;
  }
  int status() const { return mode_ == SetupMode::Interactive ? 0 : status_; }

 private:
  SetupDesktop& desktop_;
  SetupMode mode_;
  int status_ = kSilentDone;
};

// The engine of this session, by its window. True when "Unable to stop" was said.
bool stopEngineOfThisSession(SetupDesktop& desktop, Answers& answers) {
  if (!desktop.windowExists(kEngineWindowClass)) {
    // Nothing to stop is no failure of a silent run.
    answers.say(kMsgUnableToStop, MessageIcon::Exclamation, kSilentDone);
    return true;
  }
  desktop.sendQuit(kEngineWindowClass);
  for (int waits = 0; desktop.windowExists(kEngineWindowClass); ++waits) {
    if (waits == kQuitWaits) {
      answers.say(kMsgUnableToStop, MessageIcon::Exclamation, kSilentEngineNotSwitched);
      return true;
    }
    desktop.sleepMs(kQuitWaitMs);
  }
  return false;
}

// Engines that window messages do not reach (other people's sessions): each is asked through
// its stop request, and all are given one bounded wait. False when one of them still runs.
bool stopOtherEngines(SetupDesktop& desktop) {
  const std::vector<std::uint32_t> engines = desktop.engineProcesses();
  for (const std::uint32_t id : engines) desktop.requestEngineStop(id);
  for (std::uint32_t waited = 0;; waited += kQuitWaitMs) {
    const std::vector<std::uint32_t> running = desktop.engineProcesses();
    const bool anyLeft = std::any_of(engines.begin(), engines.end(), [&](std::uint32_t id) {
      return std::find(running.begin(), running.end(), id) != running.end();
    });
    if (!anyLeft) return true;
    if (waited >= kOtherEnginesWaitMs) return false;
    desktop.sleepMs(kQuitWaitMs);
  }
}

}  // namespace

PlatformKind platformKind(std::uint32_t platformId, std::uint32_t majorVersion) {
  if (platformId == 1) return PlatformKind::Windows9x;
  if (platformId == 2) return majorVersion >= 6 ? PlatformKind::NtSession : PlatformKind::NtService;
  return PlatformKind::Unknown;
}

std::string stopRequestName(std::uint32_t processId) {
  return kStopRequestPrefix + std::to_string(processId);
}

std::string registeredCommand(const std::string& enginePath) {
  return "\"" + enginePath + "\" " + std::string(kRunArgument);
}

int installEngine(PlatformKind platform, ServiceControl& services, SetupDesktop& desktop, SetupMode mode) {
  Answers answers(desktop, mode);
  std::string path;
  if (!desktop.modulePath(kCommandLimit - 2 - kRunArgument.size(), path)) {
    answers.say(kMsgUnableToRegister, MessageIcon::Exclamation, kSilentFailed);
    return answers.status();
  }
  if (path.size() + kRunArgument.size() + 4 >= kCommandLimit) {
    answers.note(kSilentFailed);
    return answers.status();
  }
  const std::string command = registeredCommand(path);

  if (platform == PlatformKind::NtService) {
    if (!services.openManager() || !services.createService(command)) {
      answers.say(kMsgUnableToRegister, MessageIcon::Exclamation, kSilentFailed);
    } else {
      answers.say(kMsgRegistered, MessageIcon::Information, kSilentDone);
      if (!services.startService()) {
        answers.say(kMsgUnableToStart, MessageIcon::Exclamation, kSilentEngineNotSwitched);
      }
    }
    services.closeAll();
    return answers.status();
  }
  if (platform == PlatformKind::Unknown) {
    answers.note(kSilentFailed);
    return answers.status();
  }

  if (!desktop.setRunValue(runKeyFor(platform), command)) {
    answers.say(kMsgUnableToRegister, MessageIcon::Exclamation, kSilentFailed);
    return answers.status();
  }
  // Installing over a running engine must not start a second one: both would send every key.
  if (desktop.windowExists(kEngineWindowClass)) return answers.status();
  if (!desktop.startProcess(command)) {
    answers.say(kMsgUnableToStart, MessageIcon::Stop, kSilentEngineNotSwitched);
  }
  return answers.status();
}

int removeEngine(PlatformKind platform, ServiceControl& services, SetupDesktop& desktop, SetupMode mode) {
  Answers answers(desktop, mode);
  if (desktop.windowExists(kHelperWindowClass)) desktop.postQuit(kHelperWindowClass);

  if (platform == PlatformKind::NtService) {
    if (!services.openManager()) {
      answers.say(kMsgNoServiceManager, MessageIcon::Exclamation, kSilentFailed);
      return answers.status();
    }
    if (!services.openService()) {
      // Nothing registered is nothing to remove.
      answers.say(kMsgRegistrationNotFound, MessageIcon::Exclamation, kSilentDone);
      services.closeAll();
      return answers.status();
    }
    if (services.requestStop()) {
      ServiceState state = services.queryState();
      for (int polls = 0; state == ServiceState::StopPending && polls < kStopPolls; ++polls) {
        desktop.sleepMs(1000);
        state = services.queryState();
      }
      if (state != ServiceState::Stopped) {
        answers.say(kMsgUnableToUnregister, MessageIcon::Exclamation, kSilentEngineNotSwitched);
      }
    }
    if (services.deleteService()) {
      answers.say(kMsgUnregistered, MessageIcon::Information, kSilentDone);
    } else {
      answers.say(kMsgUnableToUnregister, MessageIcon::Exclamation, kSilentFailed);
    }
    services.closeAll();
    return answers.status();
  }
  if (platform == PlatformKind::Unknown) {
    answers.note(kSilentFailed);
    return answers.status();
  }

  switch (desktop.deleteRunValue(runKeyFor(platform))) {
    case SetupDesktop::Removal::Deleted: break;
    case SetupDesktop::Removal::Missing:
      answers.say(kMsgUnableToUnregister, MessageIcon::Exclamation, kSilentDone);
      break;
    case SetupDesktop::Removal::Failed:
      answers.say(kMsgUnableToUnregister, MessageIcon::Exclamation, kSilentFailed);
      break;
  }
  const bool told = stopEngineOfThisSession(desktop, answers);
  // Only current Windows runs an engine in each person's session.
  if (platform == PlatformKind::NtSession && !stopOtherEngines(desktop)) {
    if (told) {
      answers.note(kSilentEngineNotSwitched);
    } else {
      answers.say(kMsgUnableToStop, MessageIcon::Exclamation, kSilentEngineNotSwitched);
    }
  }
  return answers.status();
}

}  // namespace ringdeck::engine
