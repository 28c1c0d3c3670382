#include "single_instance.h"

#include <algorithm>

namespace ringdeck::panel {

std::string slotPathFor(std::string_view name) {
  std::string path(kSlotPathPrefix);
  path += name;
  return path;
}

std::string panelSlotName(std::uint32_t sessionId) {
  return std::string(kPanelSlotName) + "\\Session" + std::to_string(sessionId);
}

bool PendingInfo(MailslotPort& slot, std::uint32_t& count, std::uint32_t& nextSize) {
  count = 0;
  nextSize = 0;
  if (!slot.owner()) return false;
  std::uint32_t size = 0;
  std::uint32_t waiting = 0;
  bool answered = false;
  for (int asked = 0; asked < kPendingQuestions; ++asked) {
    answered = slot.queryInfo(size, waiting);
    if (!answered || size == kNoMessage || size == kSlotMessageSize) break;
  }
  if (!answered) return false;
  count = waiting;
  nextSize = size == kNoMessage ? 0 : size;
  return count > 0;
}

namespace {

enum class Taken { Message, Dropped, Nothing };

// Reads the next waiting message: one of 268 bytes into message, one of another size read and
// dropped, or nothing when none can be read.
Taken TakeNextMessage(MailslotPort& slot, SlotMessage& message) {
  // Room for any message a mailslot of ours can hold, and for one of another owner's up to a
  // bound: a larger one cannot be read at all, and is left.
  constexpr std::uint32_t kLargestDropped = 65536;
  std::uint32_t count = 0;
  std::uint32_t nextSize = 0;
  if (!PendingInfo(slot, count, nextSize) || nextSize > kLargestDropped) return Taken::Nothing;
  std::vector<std::uint8_t> bytes(std::max(nextSize, static_cast<std::uint32_t>(kSlotMessageSize)));
  std::uint32_t got = 0;
  if (!slot.read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), got)) return Taken::Nothing;
  const auto read = slotMessageFromBytes(bytes.data(), got);
  if (!read) return Taken::Dropped;
  message = *read;
  return Taken::Message;
}

}  // namespace

bool ReadSlotMessage(MailslotPort& slot, SlotMessage& message) {
  for (int i = 0; i < kMaxMessagesPerWake; ++i) {
    switch (TakeNextMessage(slot, message)) {
      case Taken::Message: return true;
      case Taken::Nothing: return false;
      case Taken::Dropped: break;
    }
  }
  return false;
}

bool WriteSlotMessage(MailslotPort& slot, std::uint32_t processId, std::uint32_t kind,
                      std::string_view text) {
  const SlotBytes bytes = slotMessageBytes(makeSlotMessage(kind, processId, text));
  std::uint32_t written = 0;
  return slot.write(bytes.data(), kSlotMessageSize, written) && written == kSlotMessageSize;
}

void HandOver(MailslotPort& slot, std::uint32_t processId,
              const std::vector<std::string>& arguments) {
  WriteSlotMessage(slot, processId, kSlotStart, {});
  WriteSlotMessage(slot, processId, kSlotBringToFront, {});
  for (const std::string& argument : arguments)
    WriteSlotMessage(slot, processId, kSlotArgument, argument);
  WriteSlotMessage(slot, processId, kSlotEnd, {});
  slot.announce();
}

void ServeChannel(MailslotPort& slot, bool aimedAtMainWindow, ChannelWindow& window) {
  if (!slot.owner()) return;
  if (!aimedAtMainWindow) window.beep();
  std::uint32_t count = 0;
  std::uint32_t nextSize = 0;
  if (!PendingInfo(slot, count, nextSize)) return;
  // Read until nothing readable is left rather than only `count` messages: Wine reports at
  // most one waiting message however many are queued, and a hand-over of six messages comes
  // with a single broadcast. Messages that arrive meanwhile are served now instead of at the
  // next broadcast, which then finds the channel empty.
  SlotMessage message{};
  for (int i = 0; i < kMaxMessagesPerWake; ++i) {
    const Taken taken = TakeNextMessage(slot, message);
    if (taken == Taken::Nothing) break;
    if (taken == Taken::Message && aimedAtMainWindow && message.messageKind == kSlotBringToFront)
      window.bringToFront();
  }
}

}  // namespace ringdeck::panel
