/*
 * Checks that lines built by the test-side formatters parse back to the values they were built
 * from, and that each malformed line is refused with its exact reason. Each test reuses one
 * Command across parses and reads back only the fields of the kind just parsed.
 */
#include "standin_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ringdeck::standin {
namespace {

// The formatters end lines with a newline that the control server strips before parsing; left in,
// it joins the last word, so 'unplug 0\n' would be refused on its slot.
std::string withoutNewline(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

TEST(StandinCommands, WhatTheTestsSendIsReadBackWhole) {
  std::vector<std::uint8_t> descriptor(kMaxDescriptor);
  // i * 7 kept to a byte runs through all 256 values, since 7 is odd, so every byte value crosses
  // the hex encoding at the full 4096-byte limit.
  for (std::size_t i = 0; i < descriptor.size(); ++i) descriptor[i] = static_cast<std::uint8_t>(i * 7);
  auto c = std::make_unique<Command>();
  // Slot 15 and a kMaxDescriptor-byte descriptor sit exactly on the accepted limits.
  ASSERT_EQ(parseCommand(withoutNewline(plugCommand(15, 0x3A52, 0x0030, "RD-0001", descriptor.data(),
                                                    descriptor.size(), "RingDeck Jog Shuttle"))
                             .c_str(),
                         *c),
            nullptr);
  EXPECT_EQ(c->kind, Command::Plug);
  EXPECT_EQ(c->slot, 15u);
  EXPECT_EQ(c->vendor, 0x3A52);
  EXPECT_EQ(c->product, 0x0030);
  EXPECT_STREQ(c->serial, "RD-0001");
  EXPECT_STREQ(c->name, "RingDeck Jog Shuttle");
  ASSERT_EQ(c->descriptorSize, descriptor.size());
  EXPECT_EQ(std::vector<std::uint8_t>(c->descriptor, c->descriptor + c->descriptorSize), descriptor);

  const std::uint8_t report[8] = {0, 0xF9, 0xFF, 0, 0x01, 0x10, 0, 0xAB};
  ASSERT_EQ(parseCommand(withoutNewline(reportCommand(3, report, 8)).c_str(), *c), nullptr);
  EXPECT_EQ(c->kind, Command::Report);
  EXPECT_EQ(c->slot, 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(c->report, c->report + c->reportSize),
            std::vector<std::uint8_t>(report, report + 8));

  ASSERT_EQ(parseCommand(withoutNewline(unplugCommand(0)).c_str(), *c), nullptr);
  EXPECT_EQ(c->kind, Command::Unplug);
  EXPECT_EQ(c->slot, 0u);
}

// Every refusal names its reason and writes nothing past a field.
TEST(StandinCommands, BadLinesAreRefusedWithTheirReason) {
  // One byte past each limit, as even-length valid hex (4097 and 1025 bytes), so only the size
  // checks can refuse them.
  const std::string longHex(2 * (kMaxDescriptor + 1), 'a');
  const std::string reportTooLong(2 * (kMaxReport + 1), '0');
  // Each case trips one check, in the order parseCommand makes them. 'plug 16' parses as a number
  // but exceeds 15, and 13a52 exceeds 0xFFFF. A lone 0 is an odd digit count. A kMaxSerial- or
  // kMaxName-character field leaves no room for its terminator.
  const struct {
    std::string line;
    const char* why;
  } cases[] = {
      {"", "empty line"},
      {"   ", "empty line"},
      {"press 1", "unknown command"},
      {"plug 16 3a52 0030 s 05 n", "slot must be 0 to 15"},
      {"plug x 3a52 0030 s 05 n", "slot must be 0 to 15"},
      {"plug 1 13a52 0030 s 05 n", "vendor and product must be 16-bit hexadecimal"},
      {"plug 1 3a52 00g0 s 05 n", "vendor and product must be 16-bit hexadecimal"},
      {"plug 1 3a52 0030 " + std::string(kMaxSerial, 's') + " 05 n", "serial missing or too long"},
      {"plug 1 3a52 0030 s 0 n", "descriptor must be 1 to 4096 hexadecimal bytes"},
      {"plug 1 3a52 0030 s zz n", "descriptor must be 1 to 4096 hexadecimal bytes"},
      {"plug 1 3a52 0030 s " + longHex + " n", "descriptor must be 1 to 4096 hexadecimal bytes"},
      {"plug 1 3a52 0030 s 05", "name missing or too long"},
      {"plug 1 3a52 0030 s 05 " + std::string(kMaxName, 'n'), "name missing or too long"},
      {"report 1", "report must be 1 to 1024 hexadecimal bytes"},
      {"report 1 " + reportTooLong, "report must be 1 to 1024 hexadecimal bytes"},
      {"report 1 0011 22", "unexpected text after the report"},
      {"unplug", "slot must be 0 to 15"},
      {"unplug 2 now", "unexpected text after the slot"},
  };
  auto c = std::make_unique<Command>();
  for (const auto& t : cases) {
    const char* why = parseCommand(t.line.c_str(), *c);
    // The message shows at most 60 characters, enough to tell the cases apart without printing the
    // long hex lines.
    ASSERT_NE(why, nullptr) << t.line.substr(0, 60);
    EXPECT_STREQ(why, t.why) << t.line.substr(0, 60);
  }
}

}  // namespace
}  // namespace ringdeck::standin
