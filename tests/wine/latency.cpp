// End-to-end latency under Wine: from a report a controller sends to the key seen by a
// low-level hook, for a bare program that calls SendInput directly (the floor of this machine),
// the engine's virtual build on its pipes and, in a session of scripts/wine-hid-run, the product
// engine reading a stand-in controller through Wine's own HID stack; there also the time from
// plugging a controller in to its first key.
//   engine_latency [reports]     default 1000
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "device_table.h"
#include "engine_test_support.h"
#include "played_controller.h"
#include "protocol.h"
#include "settings_io.h"
#include "standin_descriptors.h"
#include "win32_file.h"
#include "wine_support.h"

namespace ringdeck::wine {
namespace {

struct Figures {
  double median, p99, max;
};

// Times for the hook to see each of the controller's reports, one report at a time.
std::vector<double> measure(PlayedController& controller, int reports) {
  InputObserver observer;
  std::atomic<double> seenAt{0};
  std::atomic<int> seen{0};
  observer.onLine = [&](const std::string&) {
    seenAt = nowMs();
    ++seen;
  };
  std::vector<double> samples;
  std::uint8_t report[8] = {};
  controller.send(report);  // the baseline
  Sleep(200);
  for (int i = 0; i < reports; ++i) {
    report[4] = static_cast<std::uint8_t>((i + 1) & 1);
    const int before = seen;
    const double sent = nowMs();
    if (!controller.send(report)) break;
    if (!waitUntil([&] { return seen > before; }, 2000)) continue;
    samples.push_back(seenAt - sent);
  }
  return samples;
}

// From plugging a controller in (the engine running) until the hook sees its first key: from the
// moment it is plugged in, the controller sends a press or a release every 10 ms or so.
std::vector<double> measureArrivals(StandinDevices& standin, int arrivals) {
  InputObserver observer;
  std::atomic<int> seen{0};
  observer.onLine = [&](const std::string&) { ++seen; };
  const auto& descriptor = standin::kControllerDescriptor;
  std::vector<double> samples;
  for (int i = 0; i < arrivals; ++i) {
    const int listed = presentHidInterfaces(engine::kMakerVendor, engine::kMakerController);
    const int before = seen;
    const double plugged = nowMs();
    if (!standin.plug(0, engine::kMakerVendor, engine::kMakerController, descriptor.data(), descriptor.size(),
                      "RingDeck Jog Shuttle")
             .empty()) {
      break;
    }
    std::uint8_t report[8] = {1};
    const bool typed = waitUntil([&] {
      report[4] ^= 1;
      standin.report(0, report, sizeof report);  // refused until the bus has the node open
      return seen > before;
    }, 10000);
    if (typed) samples.push_back(nowMs() - plugged);
    report[4] = 0;
    standin.report(0, report, sizeof report);
    Sleep(100);
    standin.unplug(0);
    // One change at a time: Wine 8's plug and play manager can lose one of two close together.
    waitUntil([&] { return presentHidInterfaces(engine::kMakerVendor, engine::kMakerController) == listed; }, 10000);
  }
  return samples;
}

Figures figures(std::vector<double> s) {
  std::sort(s.begin(), s.end());
  return {s[s.size() / 2], s[std::min(s.size() - 1, s.size() * 99 / 100)], s.back()};
}

void printRow(const char* what, const std::vector<double>& samples) {
  if (samples.empty()) {
    std::printf("%-30s %8s\n", what, "none");
    return;
  }
  const Figures f = figures(samples);
  std::printf("%-30s %8zu %8.3f %8.3f %8.3f\n", what, samples.size(), f.median, f.p99, f.max);
}

// Runs the engine program, measures, and stops it.
std::vector<double> throughEngine(const char* exe, const std::function<std::vector<double>()>& measurement) {
  ChildProcess engine;
  if (!engine.start(windowsPath(exe), "-run") ||
      !waitUntil([] { return FindWindowA(kEngineWindowClass, nullptr) != nullptr; }, 10000)) {
    return {};
  }
  auto samples = measurement();
  if (HWND w = FindWindowA(kEngineWindowClass, nullptr)) SendMessageA(w, WM_QUIT, 0, 0);
  engine.wait(5000);
  return samples;
}

int run(int reports) {
  const std::string path = ringdeck::win32::settingsPathForThisProgram();
  {
    SettingsRecord set{};
    setName(set, "Latency");
    set.slots[SlotIndex::button(0)] = ringdeck::testing::keystrokeSlot(0, 'A', kRepeatHold, true);
    ringdeck::win32::Win32FileSystem files;
    auto f = files.open(path, OpenMode::ReadWriteCreateNew);
    if (!f || !writeSettingsFile(*f, std::span(&set, 1))) return 1;
  }
  const auto onVirtual = [&] {
    VirtualDevices devices;
    if (!devices.waitForEngine()) return std::vector<double>{};
    auto c = plugVirtual(devices, engine::kMakerVendor, engine::kMakerController);
    return c ? measure(*c, reports) : std::vector<double>{};
  };

  const auto viaVirtual = throughEngine(RINGDECK_ENGINE_VIRTUAL, onVirtual);

  ChildProcess floor;
  floor.start(windowsPath(RINGDECK_LATENCY_FLOOR), "");
  const auto bare = onVirtual();
  floor.wait(5000);

  // The product engine on Wine's HID stack, when this session has the stand-in.
  std::vector<double> viaHid, arrivals;
  StandinDevices standin;
  const bool hid = standin.connect(5000);
  if (hid) {
    EngineCountWatch count;
    viaHid = throughEngine(RINGDECK_ENGINE_PRODUCT, [&] {
      auto c = plugStandin(standin, 0, engine::kMakerVendor, engine::kMakerController);
      if (!c || !count.waitFor(1)) return std::vector<double>{};
      return measure(*c, reports);
    });
    arrivals = throughEngine(RINGDECK_ENGINE_PRODUCT, [&] { return measureArrivals(standin, 10); });
  }
  DeleteFileA(path.c_str());

  if (viaVirtual.empty() || bare.empty() || (hid && viaHid.empty())) {
    std::printf("latency: no samples (virtual %zu, floor %zu, HID %zu)\n", viaVirtual.size(), bare.size(),
                viaHid.size());
    return 1;
  }
  std::printf("%-30s %8s %8s %8s %8s\n", "report -> hook (ms)", "samples", "median", "p99", "max");
  printRow("engine on Wine's HID stack", viaHid);
  printRow("engine (virtual build)", viaVirtual);
  printRow("floor (bare SendInput)", bare);
  if (hid) {
    std::printf("\n%-30s %8s %8s %8s %8s\n", "plugged in -> first key (ms)", "samples", "median", "p99", "max");
    printRow("engine on Wine's HID stack", arrivals);
  } else {
    std::printf("(no stand-in in this session: %s)\n", standin.why().c_str());
  }
  return 0;
}

}  // namespace
}  // namespace ringdeck::wine

int main(int argc, char** argv) { return ringdeck::wine::run(argc > 1 ? std::atoi(argv[1]) : 1000); }
