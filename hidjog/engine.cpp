/*
 * Wires the settings image, translation core, report target and readers together, and is itself
 * the readers' consumer and notice sink. Reader threads decode into devices_, one DeviceInput per
 * reader slot, under settingsLock_. Window-thread calls take the same lock to switch or reload the
 * current set. Status notifications go out only after that lock is released.
 */
#include "engine.h"

namespace ringdeck::engine {

Engine::Engine(const EnginePorts& ports, std::string settingsPath)
    : status_(ports.status),
      warning_(ports.warning),
      waker_(ports.waker),
      image_(ports.files, ports.sections, std::move(settingsPath)),
      core_(ports.input, ports.timers, ports.waker),
      readers_(ports.devices, target_, ports.reports, *this, *this) {}

bool Engine::loadSettings() {
  std::lock_guard lock(settingsLock_);
  const bool ok = image_.load();
  // Run even when loading fails; with nothing loaded, the translator is given no set.
  useCurrentSet();
  return ok;
}

void Engine::changeCurrentSet(std::uint32_t index) {
  {
    std::lock_guard lock(settingsLock_);
    image_.changeCurrent(index);
    useCurrentSet();
  }
  // Outside the lock, because notifyStatus takes settingsLock_ again through currentSetIndex, and
  // std::mutex is not recursive.
  notifyStatus();
}

bool Engine::reloadSettings(std::uint32_t selected, std::uint32_t count) {
  bool ok;
  {
    std::lock_guard lock(settingsLock_);
    ok = image_.reload(selected, count);
    useCurrentSet();
  }
  if (ok) notifyStatus();
  return ok;
}

void Engine::useCurrentSet() {
  core_.translator.setCurrentSet(image_.loaded() ? &image_.currentRecord() : nullptr);
}

std::uint32_t Engine::currentSetIndex() {
  std::lock_guard lock(settingsLock_);
  return image_.currentIndex();
}

void Engine::notifyStatus() { status_.statusNotify(currentSetIndex(), readers_.openCount()); }

void Engine::releaseEverything() {
  {
    std::lock_guard lock(settingsLock_);
    // From here on, decode, taken and lost return at once, so readers queue nothing more.
    stopped_ = true;
    // Every slot is released, whether a reader holds it or not.
    for (auto& d : devices_) core_.translator.releaseDevice(d);
  }
  // Whatever those releases queued is carried out before everything else is let go. Readers
  // queue nothing more, so this ends however fast the devices go on reporting.
  while (core_.queue.size() > 0) core_.output.onQueuedEvent(core_.queue);
  core_.output.releaseEverything();
}

bool Engine::stop() {
  releaseEverything();
  return readers_.stopReaders(kReaderStopWait);
}

// The translator takes a device's first report as its baseline by itself.
void Engine::baseline(std::size_t device, const Report& report) { decode(device, report); }

void Engine::decode(std::size_t device, const Report& report) {
  std::lock_guard lock(settingsLock_);
  if (stopped_) return;
  core_.translator.decodeReport(devices_[device], report);
}

void Engine::taken(std::size_t device, const Report& report) {
  std::lock_guard lock(settingsLock_);
  if (stopped_) return;
  core_.translator.decodeReport(devices_[device], report, ReportUse::StateOnly);
}

void Engine::lost(std::size_t device) {
  std::lock_guard lock(settingsLock_);
  if (stopped_) return;  // released at the stop already
  core_.translator.releaseDevice(devices_[device]);
}

void Engine::deviceCountChanged(std::uint32_t count) {
  // Reader threads call this without holding settingsLock_, which currentSetIndex takes.
  status_.statusNotify(currentSetIndex(), count);
}

}  // namespace ringdeck::engine
