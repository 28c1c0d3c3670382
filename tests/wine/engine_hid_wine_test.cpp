// The product engine, RingDeckEngine.exe, on Wine's own HID stack: stand-in hidraw devices
// (tests/hidraw_standin) are found by Wine's bus driver, and the engine enumerates, opens and
// reads them through hidclass and hid.dll exactly as on Windows. The real helper counts them.
// Runs in a session of its own (scripts/wine-hid-run); the engine's input is read by low-level
// hooks.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "device_table.h"
#include "engine_setup.h"
#include "engine_test_support.h"
#include "hid_standin_client.h"
#include "played_controller.h"
#include "protocol.h"
#include "settings_io.h"
#include "standin_descriptors.h"
#include "win32_file.h"
#include "wine_support.h"

namespace ringdeck::wine {
namespace {

using engine::kMakerController;
using engine::kMakerOtherModel;
using engine::kMakerVendor;
using engine::kPartnerController;
using engine::kPartnerVendor;
using ringdeck::testing::keystrokeSlot;
using Lines = std::vector<std::string>;

const std::string kEngine = windowsPath(RINGDECK_ENGINE_PRODUCT);
const std::string kHelper = windowsPath(RINGDECK_HELPER_EXE);

// Neither vendor of the device table: a keyboard, and a device built like the controller.
constexpr std::uint16_t kKeyboardVendor = 0x3A60;
constexpr std::uint16_t kOtherVendor = 0x3A61;

// The global set only: the helper's AutoSwitch then keeps the engine on it whatever is in front.
std::vector<SettingsRecord> hidSets() {
  std::vector<SettingsRecord> sets(1);
  setName(sets[0], "Global Settings");
  auto& g = sets[0].slots;
  g[SlotIndex::button(0)] = keystrokeSlot(ModControl, 'C', kRepeatOnce, true);
  g[SlotIndex::button(1)] = keystrokeSlot(0, kKeypadEnter, kRepeatHold, true);
  g[SlotIndex::button(12)] = keystrokeSlot(0, VK_F9, kRepeatHold, true);
  g[SlotIndex::JogRight] = keystrokeSlot(0, VK_RIGHT, kRepeatOnce, true);
  g[SlotIndex::JogLeft] = keystrokeSlot(0, VK_LEFT, kRepeatOnce, true);
  g[SlotIndex::shuttleZone(2)] = keystrokeSlot(0, 'L', kRepeatHold, true);
  return sets;
}

using Report8 = std::array<std::uint8_t, 8>;

// One input report as the controller's descriptor lays it out: identifier 1 first.
Report8 state(std::uint16_t buttons, std::int8_t shuttle = 0, std::uint8_t jog = 0) {
  return Report8{1, static_cast<std::uint8_t>(shuttle), jog, 0, static_cast<std::uint8_t>(buttons),
                 static_cast<std::uint8_t>(buttons >> 8), 0, 0};
}

class EngineOnHid : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ringdeck::win32::Win32FileSystem files;
    auto f = files.open(ringdeck::win32::settingsPathForThisProgram(), OpenMode::ReadWriteCreateNew);
    ASSERT_TRUE(f && writeSettingsFile(*f, hidSets()));
    standin_ = new StandinDevices;
    ASSERT_TRUE(standin_->connect()) << standin_->why();
  }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
    delete helper_;
    helper_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(standin_, nullptr);
    startHelper();
  }

  // The real helper, kept for the whole run; "-remove" ends it, so it is started again then.
  void startHelper() {
    if (FindWindowA(kHelperWindowClass, nullptr)) return;
    delete helper_;
    helper_ = new ChildProcess;
    ASSERT_TRUE(helper_->start(kHelper, ""));
    ASSERT_TRUE(waitUntil([] { return FindWindowA(kHelperWindowClass, nullptr) != nullptr; }, 10000));
  }

  void TearDown() override {
    // Unplugged before the engine stops, so that the helper counts 0 for the next test.
    while (!plugged_.empty()) unplug(plugged_.begin()->first);
    if (engine_.running()) {
      EXPECT_TRUE(helperCounts(0)) << helperState_.last();
      stopEngine();
    }
    EXPECT_EQ(heldKeys(observer_.lines()), std::set<std::string>{}) << "a key was left down";
  }

  void plug(unsigned slot, std::uint16_t vendor, std::uint16_t product) {
    const bool keyboard = vendor == kKeyboardVendor;
    const bool other = vendor == kMakerVendor && product == kMakerOtherModel;
    const auto& descriptor = keyboard ? std::vector<std::uint8_t>(standin::kKeyboardDescriptor.begin(),
                                                                  standin::kKeyboardDescriptor.end())
                             : other  ? std::vector<std::uint8_t>(standin::kOtherModelDescriptor.begin(),
                                                                 standin::kOtherModelDescriptor.end())
                                      : std::vector<std::uint8_t>(standin::kControllerDescriptor.begin(),
                                                                 standin::kControllerDescriptor.end());
    const int before = presentHidInterfaces(vendor, product);
    ASSERT_EQ(standin_->plug(slot, vendor, product, descriptor.data(), descriptor.size(),
                             keyboard ? "Standin Keyboard" : "RingDeck Jog Shuttle"),
              "");
    plugged_[slot] = {vendor, product};
    settle(vendor, product, before + 1);
  }

  void unplug(unsigned slot) {
    const auto [vendor, product] = plugged_.at(slot);
    const int before = presentHidInterfaces(vendor, product);
    ASSERT_EQ(standin_->unplug(slot), "");
    plugged_.erase(slot);
    settle(vendor, product, before - 1);
  }

  // Waits until the system lists the change. Wine 8's plug and play manager loses one of two
  // device changes that follow each other within moments (two unplugs back to back leave the
  // second device listed), so the tests make one change at a time, as a person does.
  static void settle(std::uint16_t vendor, std::uint16_t product, int present) {
    ASSERT_TRUE(waitUntil([&] { return presentHidInterfaces(vendor, product) == present; }, 10000))
        << "Wine's HID bus did not list the change of " << std::hex << vendor << ":" << product;
  }

  void send(unsigned slot, const Report8& r) { ASSERT_EQ(standin_->report(slot, r.data(), r.size()), ""); }

  void play(unsigned slot, std::initializer_list<Report8> reports, DWORD gapMs = 30) {
    for (const Report8& r : reports) {
      send(slot, r);
      Sleep(gapMs);
    }
  }

  void startEngine() {
    ASSERT_EQ(FindWindowA(kEngineWindowClass, nullptr), nullptr) << "an engine of an earlier test is still there";
    ASSERT_TRUE(engine_.start(kEngine, "-run"));
    ASSERT_TRUE(waitUntil([] { return FindWindowA(kEngineWindowClass, nullptr) != nullptr; }, 10000));
  }

  // WM_QUIT to the engine's window; the time until the process has ended.
  double stopEngine() {
    const double start = nowMs();
    if (HWND w = FindWindowA(kEngineWindowClass, nullptr)) SendMessageA(w, WM_QUIT, 0, 0);
    EXPECT_EQ(engine_.wait(5000), std::optional<DWORD>(0u));
    return nowMs() - start;
  }

  // The engine's count as the real helper shows it; the engine is asked to tell it again, so that
  // a count left from an engine stopped earlier does not pass for the new one's.
  bool helperCounts(int devices) {
    static const UINT statusRequest = RegisterWindowMessageA(kMsgStatusRequest);
    if (HWND w = FindWindowA(kEngineWindowClass, nullptr)) SendMessageA(w, statusRequest, 0, 0);
    return helperState_.shows("devices=" + std::to_string(devices));
  }

  bool sawLine(const std::string& line) {
    return waitUntil([&] {
      const Lines seen = observer_.lines();
      return std::find(seen.begin(), seen.end(), line) != seen.end();
    });
  }

  Lines settledInput(DWORD quietMs = 300) { return observer_.settledLines(quietMs); }

  static StandinDevices* standin_;
  static ChildProcess* helper_;
  std::map<unsigned, std::pair<std::uint16_t, std::uint16_t>> plugged_;  // slot: vendor, product
  HelperStateQuery helperState_;
  InputObserver observer_;
  ChildProcess engine_;
};

StandinDevices* EngineOnHid::standin_ = nullptr;
ChildProcess* EngineOnHid::helper_ = nullptr;

const Lines kCtrlC = {"key 11 down extra=1", "key 43 down extra=1", "key 43 up extra=1", "key 11 up extra=1"};

// Present at start: only the controller is taken. The keyboard and the other vendor's device
// are skipped without a word; the maker's other model is refused with the warning, once.
TEST_F(EngineOnHid, PresentAtStartOnlyTheControllerIsTakenAndTypes) {
  MessageBoxWatcher warnings(std::string(engine::kIncompatibleDeviceCaption));
  plug(0, kMakerVendor, kMakerController);
  plug(1, kKeyboardVendor, 0x0001);
  plug(2, kOtherVendor, kMakerController);
  plug(3, kMakerVendor, kMakerOtherModel);

  startEngine();
  EXPECT_TRUE(helperCounts(1)) << helperState_.last();
  ASSERT_TRUE(warnings.waitForBoxes(1));
  play(0, {state(0), state(1), state(0)});
  EXPECT_EQ(settledInput(), kCtrlC);
  ASSERT_EQ(warnings.texts().size(), 1u);
  EXPECT_EQ(warnings.texts()[0].rfind("You are trying to use a device that is not compatible", 0), 0u);
  // Nothing the refused devices send reaches the system.
  observer_.clear();
  send(2, state(0));
  send(2, state(1));
  EXPECT_TRUE(settledInput().empty());
}

// Two controllers, the maker's and the partner's: both counted, both type into the same set.
TEST_F(EngineOnHid, TwoControllersAreCountedAndTypeIntoTheSameSet) {
  plug(0, kMakerVendor, kMakerController);
  startEngine();
  ASSERT_TRUE(helperCounts(1)) << helperState_.last();
  plug(1, kPartnerVendor, kPartnerController);
  EXPECT_TRUE(helperCounts(2)) << helperState_.last();
  play(0, {state(0), state(1), state(0)});
  EXPECT_EQ(settledInput(), kCtrlC);
  observer_.clear();
  play(1, {state(0), state(1), state(0)});
  EXPECT_EQ(settledInput(), kCtrlC);
}

// A controller that arrives while the engine runs is taken (WM_DEVICECHANGE); unplugged while a
// key is held, the key goes up and the count drops; plugged again, it types again. The other
// model arriving is warned about and not taken.
TEST_F(EngineOnHid, ArrivalIsTakenUnplugMidHoldLetsGoAndAReplugTypesAgain) {
  startEngine();
  ASSERT_TRUE(helperCounts(0)) << helperState_.last();
  const double plugged = nowMs();
  plug(0, kMakerVendor, kMakerController);
  ASSERT_TRUE(helperCounts(1)) << helperState_.last();
  std::printf("arrival: the helper counted the controller %.0f ms after it was plugged in\n", nowMs() - plugged);

  play(0, {state(0), state(2)});  // keypad Enter held
  ASSERT_TRUE(sawLine("key 0D down ext extra=1"));
  unplug(0);
  EXPECT_TRUE(helperCounts(0)) << helperState_.last();
  EXPECT_EQ(settledInput(), (Lines{"key 0D down ext extra=1", "key 0D up ext extra=1"}));

  observer_.clear();
  plug(0, kMakerVendor, kMakerController);
  ASSERT_TRUE(helperCounts(1)) << helperState_.last();
  play(0, {state(0), state(1), state(0)});
  EXPECT_EQ(settledInput(), kCtrlC);

  // The maker's other model arriving: the warning once, and not taken.
  MessageBoxWatcher warnings(std::string(engine::kIncompatibleDeviceCaption));
  plug(1, kMakerVendor, kMakerOtherModel);
  ASSERT_TRUE(warnings.waitForBoxes(1));
  EXPECT_TRUE(helperCounts(1)) << helperState_.last();
  EXPECT_EQ(warnings.texts().size(), 1u);
}

// Reports sent back to back, far faster than the engine takes them one read at a time (Wine's
// hidclass hands over one report per read): every key that went down comes up again, and
// nothing stays down.
TEST_F(EngineOnHid, ABurstOfReportsLetsEveryKeyGo) {
  plug(0, kMakerVendor, kMakerController);
  startEngine();
  ASSERT_TRUE(helperCounts(1)) << helperState_.last();
  send(0, state(0));
  std::uint8_t jog = 0;
  for (int i = 0; i < 400; ++i) {
    // Buttons 1, 2 and 13, the ring to zone 2 and back, the jog both ways, in a changing mix.
    const std::uint16_t buttons = static_cast<std::uint16_t>(((i % 3 == 0) ? 1 : 0) | ((i % 5 < 2) ? 2 : 0) |
                                                             ((i % 7 == 3) ? 0x1000 : 0));
    jog = static_cast<std::uint8_t>(jog + ((i % 4 < 2) ? 1 : -1));
    send(0, state(buttons, (i % 6 < 3) ? 2 : 0, jog));
  }
  send(0, state(0, 0, jog));
  const Lines lines = settledInput(500);
  // Per key: never pressed again while down. (Under a flood the engine may drop a press and still
  // send its release: an up without a down.)
  std::map<std::string, bool> down;
  std::size_t presses = 0;
  for (const std::string& line : lines) {
    const bool isDown = line.find(" down") != std::string::npos;
    const std::string key = line.substr(0, line.find(isDown ? " down" : " up"));
    EXPECT_FALSE(isDown && down[key]) << "pressed again while down: " << line;
    down[key] = isDown;
    presses += isDown;
  }
  EXPECT_GT(presses, 10u);
  EXPECT_EQ(heldKeys(lines), std::set<std::string>{});
  std::printf("burst: 402 reports sent back to back gave %zu key presses, each released\n", presses);
}

// WM_QUIT and "-remove" end the engine promptly whether its reader waits for a report of an
// idle controller or the controller streams reports; the key held is let go, and the reader
// ends and closes the controller before the engine does.
TEST_F(EngineOnHid, StopEndsPromptlyWithTheControllerIdleOrStreaming) {
  MessageBoxWatcher boxes(engine::kSetupCaption);
  for (const bool remove : {false, true}) {
    for (const bool streaming : {false, true}) {
      SCOPED_TRACE(std::string(remove ? "-remove" : "WM_QUIT") + (streaming ? ", streaming" : ", idle"));
      startHelper();
      observer_.clear();
      plug(0, kMakerVendor, kMakerController);
      startEngine();
      ASSERT_TRUE(helperCounts(1)) << helperState_.last();
      play(0, {state(0), state(2)});  // keypad Enter held
      ASSERT_TRUE(sawLine("key 0D down ext extra=1"));
      std::atomic<bool> stream{streaming};
      std::thread player([&] {
        StandinDevices own;  // a connection of its own: the test's is used meanwhile
        if (!own.connect()) return;
        for (std::uint8_t jog = 0; stream; ++jog) {
          const Report8 r = state(2, 0, jog);
          if (!own.report(0, r.data(), r.size()).empty()) break;
          Sleep(1);
        }
      });
      double took = 0;
      if (remove) {
        const double start = nowMs();
        ChildProcess remover;
        ASSERT_TRUE(remover.start(kEngine, "-remove"));
        EXPECT_EQ(remover.wait(20000), std::optional<DWORD>(0u));
        EXPECT_EQ(engine_.wait(5000), std::optional<DWORD>(0u));
        took = nowMs() - start;
      } else {
        took = stopEngine();
      }
      stream = false;
      player.join();
      std::printf("stop by %s, controller %s: the engine ended after %.0f ms\n", remove ? "-remove" : "WM_QUIT",
                  streaming ? "streaming" : "idle", took);
      EXPECT_EQ(FindWindowA(kEngineWindowClass, nullptr), nullptr);
      EXPECT_EQ(heldKeys(settledInput()), std::set<std::string>{});
      // The engine let the controller go as it stopped, and said so ("-remove" ends the helper).
      if (!remove) {
        EXPECT_TRUE(helperState_.shows("devices=0")) << helperState_.last();
      }
      unplug(0);
    }
  }
}

}  // namespace
}  // namespace ringdeck::wine
