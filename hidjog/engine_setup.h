// "-install" and "-remove": registering the engine to start with the system, starting it,
// stopping it and unregistering it, with every message the user may see.
//
// Three ways of running, by platform:
//  - NT 5.x: a service "RingDeckengine" (interactive, so it reaches the user's desktop);
//  - NT 6.0 and later: services run in session 0 and cannot reach the user's desktop, so the
//    engine runs in the user's session from a "Run" entry and is stopped with WM_QUIT;
//  - Windows 95/98/Me: a "RunServices" entry, stopped the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ringdeck::engine {

enum class PlatformKind { Windows9x, NtService, NtSession, Unknown };

// From GetVersionExA's platform identifier (1 = 95/98/Me, 2 = NT) and major version.
PlatformKind platformKind(std::uint32_t platformId, std::uint32_t majorVersion);

inline constexpr const char* kServiceName = "RingDeckengine";
inline constexpr const char* kServiceDisplayName = "RingDeck Engine";
inline constexpr const char* kRunValueName = "RingDeck Engine";
inline constexpr const char* kRunServicesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kSetupCaption = "RingDeck Engine";

inline constexpr std::string_view kMsgUnableToRegister = "Unable to register RingDeck engine";
inline constexpr std::string_view kMsgRegistered = "RingDeck engine has been successfully registered";
inline constexpr std::string_view kMsgUnableToStart = "Unable to start RingDeck engine";
inline constexpr std::string_view kMsgUnableToUnregister = "Unable to unregister RingDeck engine";
inline constexpr std::string_view kMsgUnableToStop = "Unable to stop RingDeck engine";
inline constexpr std::string_view kMsgNoServiceManager = "Unable to contact Service Control Manager";
inline constexpr std::string_view kMsgRegistrationNotFound = "RingDeck engine registration not found";
inline constexpr std::string_view kMsgUnregistered = "RingDeck engine has been successfully unregistered";

enum class MessageIcon { Exclamation, Information, Stop };

// How "-install" and "-remove" answer. Interactive: every outcome is a message box and the exit
// status is 0. Silent ("/S", as the setup runs them): no box is shown, nothing already as
// wanted counts as a failure (no engine to stop, no entry to delete), and the exit status says
// how it went.
enum class SetupMode { Interactive, Silent };
inline constexpr int kSilentDone = 0;
inline constexpr int kSilentFailed = 1;        // registering or unregistering failed
inline constexpr int kSilentEngineNotSwitched = 2;  // an engine could not be started, or still runs

// Engines that "-remove" asks to stop through their stop request wait this long in all.
inline constexpr std::uint32_t kOtherEnginesWaitMs = 10000;

// Each running engine's stop request on current Windows: a named event in the namespace that all
// sessions share, one per engine process. Only administrators and the system may signal it.
inline constexpr const char* kStopRequestPrefix = "Global\\Orvanel.RingDeck.Engine.Stop.";
std::string stopRequestName(std::uint32_t processId);

enum class ServiceState { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4, Unknown = 0 };

// The service control manager, for one service (the glue fills in name, type and account).
class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  virtual bool openManager() = 0;
  virtual bool createService(const std::string& command) = 0;
  virtual bool openService() = 0;
  virtual bool startService() = 0;
  // True when the stop request was accepted.
  virtual bool requestStop() = 0;
  virtual ServiceState queryState() = 0;
  virtual bool deleteService() = 0;
  virtual void closeAll() = 0;
};

// Everything else setup touches on the desktop and in the registry.
class SetupDesktop {
 public:
  virtual ~SetupDesktop() = default;
  // The engine's own full path; nothing when it cannot be had within maxChars.
  virtual bool modulePath(std::size_t maxChars, std::string& path) = 0;
  virtual bool setRunValue(const char* key, const std::string& command) = 0;
  enum class Removal { Deleted, Missing, Failed };
  virtual Removal deleteRunValue(const char* key) = 0;
  // Starts the command for the person logged on (on Vista and later through the desktop's shell,
  // so that an elevated "-install" does not hand its rights on).
  virtual bool startProcess(const std::string& command) = 0;
  virtual bool windowExists(const char* windowClass) = 0;
  virtual void postQuit(const char* windowClass) = 0;
  virtual void sendQuit(const char* windowClass) = 0;
  virtual void sleepMs(std::uint32_t ms) = 0;
  virtual void message(std::string_view text, MessageIcon icon) = 0;
  // The processes of this program other than this one. Engines of other people signed in to the
  // computer are among them: window messages do not cross sessions, the stop request does.
  virtual std::vector<std::uint32_t> engineProcesses() = 0;
  // Signals that engine's stop request; false when it has none this process may signal.
  virtual bool requestEngineStop(std::uint32_t processId) = 0;
};

// "\"<path>\" -run".
std::string registeredCommand(const std::string& enginePath);

// Both return the exit status (see SetupMode).
int installEngine(PlatformKind platform, ServiceControl& services, SetupDesktop& desktop,
                  SetupMode mode = SetupMode::Interactive);
int removeEngine(PlatformKind platform, ServiceControl& services, SetupDesktop& desktop,
                 SetupMode mode = SetupMode::Interactive);

}  // namespace ringdeck::engine
