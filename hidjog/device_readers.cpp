/*
 * Turns present devices into reader threads. openDevice opens a path through the port, checks its
 * identity, claims a free slot under slotsLock_, and starts a detached readLoop that owns the
 * handle and feeds reports to the consumer. ReportChunks cuts one read's buffer into whole
 * fixed-length reports. A stop and each reader meet on slotsLock_: the stop cancels the handles
 * still registered and waits on readerEnded_ for every slot to be freed.
 */
#include "device_readers.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace ringdeck::engine {

void ReportChunks::filled(std::size_t got) {
  // Clamped so next() never reads past the buffer.
  got_ = std::min(got, bytes_.size());
  at_ = 0;
}

bool ReportChunks::next(Report& out) {
  // Reports shorter than a Report never yield anything.
  if (length_ < out.size()) return false;
  // With length 8 and 20 bytes got, reports start at 0 and 8, and the 4 bytes at 16 are skipped.
  if (got_ - at_ < length_) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), out.size(), out.begin());
  at_ += length_;
  return true;
}

OpenResult DeviceReaders::enumerate() {
  OpenResult result = OpenResult::Refused;
  port_.enumerate([&](const std::string& path) {
    // The port may go on calling back after one thread failure; the remaining paths are skipped.
    if (result == OpenResult::ThreadFailed) return;
    if (openDevice(path) == OpenResult::ThreadFailed) result = OpenResult::ThreadFailed;
  });
  // Refused devices are no failure: anything but ThreadFailed counts as Taken, even when nothing
  // opened.
  return result == OpenResult::ThreadFailed ? result : OpenResult::Taken;
}

OpenResult DeviceReaders::openDevice(const std::string& path) {
  DeviceIdentity id;
  auto handle = port_.open(path, id);
  if (!handle) return OpenResult::Refused;
  switch (matchDevice(id.vendor, id.product)) {
    case DeviceMatch::Accept:
      break;
    case DeviceMatch::RefuseIncompatible:
      notices_.incompatibleDevice();
      return OpenResult::Refused;
    case DeviceMatch::Refuse:
      return OpenResult::Refused;
  }

  std::size_t index = kMaxDevices;
  {
    std::lock_guard lock(slotsLock_);
    // Once stopping_ is set no slot is claimed, so a device arriving during a stop is refused.
    for (std::size_t i = 0; i < kMaxDevices && !stopping_; ++i) {
      if (!slotInUse_[i]) {
        slotInUse_[i] = true;
        // The raw pointer lets stopReaders cancel the read, while ownership moves to the reader
        // thread.
        handles_[i] = handle.get();
        index = i;
        break;
      }
    }
  }
  if (index == kMaxDevices) return OpenResult::Refused;

  notices_.deviceCountChanged(++count_);
  try {
    // Detached: the engine's stop cancels their reads and waits for them a bounded time; one that
    // does not end in time ends with the process.
    std::thread(&DeviceReaders::readLoop, this, index, std::move(handle)).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(slotsLock_);
    handles_[index] = nullptr;
    return OpenResult::ThreadFailed;
  }
  return OpenResult::Taken;
}

void DeviceReaders::readLoop(std::size_t index, std::unique_ptr<DeviceHandle> handle) {
  Report report{};
  // A device gone before its first report set no baseline, so lost is not called for it.
  if (handle->readReport(report)) {
    consumer_.baseline(index, report);
    while (handle->readReport(report)) {
      if (target_.offer(sender_, report)) {
        consumer_.taken(index, report);
      } else {
        consumer_.decode(index, report);
      }
    }
    consumer_.lost(index);
  }
  {
    std::lock_guard lock(slotsLock_);  // a stop no longer reaches this handle
    handles_[index] = nullptr;
  }
  handle.reset();
  notices_.deviceCountChanged(--count_);
  // The last touch of this object: a waiter may destroy it once the slot is free.
  std::lock_guard lock(slotsLock_);
  slotInUse_[index] = false;
  // Notifying under the lock keeps a waiter from waking and destroying this object before
  // notify_all returns.
  readerEnded_.notify_all();
}

void DeviceReaders::waitForReaders() {
  std::unique_lock lock(slotsLock_);
  readerEnded_.wait(lock, [&] { return noReaders(); });
}

bool DeviceReaders::stopReaders(std::chrono::milliseconds bound) {
  std::unique_lock lock(slotsLock_);
  // Set under the lock the slot search takes, so no open after this point claims a slot.
  stopping_ = true;
  for (DeviceHandle* h : handles_) {
    // Holding the lock keeps a reader from destroying its handle mid-cancel, since a reader clears
    // its entry under the same lock before resetting the handle.
    if (h) h->cancel();
  }
  return readerEnded_.wait_for(lock, bound, [&] { return noReaders(); });
}

bool DeviceReaders::noReaders() const {
  // Checks slots rather than handles, because a reader still runs for a while after its handle
  // entry is cleared.
  for (bool used : slotInUse_) {
    if (used) return false;
  }
  return true;
}

}  // namespace ringdeck::engine
