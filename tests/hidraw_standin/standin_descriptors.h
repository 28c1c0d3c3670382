// Report descriptors of the stand-in devices the HID tests plug in: the controller, the maker's
// other model and a keyboard. Each describes itself as a USB HID device of its kind does.
#pragma once

#include <array>
#include <cstdint>

namespace ringdeck::standin {

// The controller: one input report, identifier 1, that a read returns as 8 bytes: the
// identifier, the shuttle ring (-7 .. 7), the jog counter (wraps), a constant byte, 13 buttons
// in 16 bits, two constant bytes. The ring and the jog are Generic Desktop wheel and dial
// inside a Consumer Control collection, where transport controls of this kind sit.
inline constexpr std::array<std::uint8_t, 58> kControllerDescriptor = {
    0x05, 0x0C,        // Usage Page (Consumer)
    0x09, 0x01,        // Usage (Consumer Control)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x05, 0x01,        //   Usage Page (Generic Desktop)
    0x09, 0x38,        //   Usage (Wheel): the shuttle ring
    0x15, 0xF9,        //   Logical Minimum (-7)
    0x25, 0x07,        //   Logical Maximum (7)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x37,        //   Usage (Dial): the jog counter
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x81, 0x0A,        //   Input (Data, Variable, Absolute, Wrap)
    0x81, 0x01,        //   Input (Constant): one byte
    0x05, 0x09,        //   Usage Page (Button)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x0D,        //   Usage Maximum (13)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x0D,        //   Report Count (13)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x03,        //   Report Count (3)
    0x81, 0x01,        //   Input (Constant): to the byte
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x02,        //   Report Count (2)
    0x81, 0x01,        //   Input (Constant): two bytes
    0xC0,              // End Collection
};

// The maker's other model: the same kind of device with 15 buttons and a longer report of 12
// bytes (the identifier and eleven), which this driver cannot use.
inline constexpr std::array<std::uint8_t, 58> kOtherModelDescriptor = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01,
    0x05, 0x01, 0x09, 0x38, 0x15, 0xF9, 0x25, 0x07, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
    0x09, 0x37, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x81, 0x0A,
    0x81, 0x01,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x0F, 0x25, 0x01, 0x75, 0x01, 0x95, 0x0F, 0x81, 0x02,
    0x95, 0x01, 0x81, 0x01,
    0x75, 0x08, 0x95, 0x06, 0x81, 0x01,
    0xC0,
};

// A keyboard as keyboards describe themselves for the boot protocol: modifiers, a reserved
// byte and six keys in; five LEDs out.
inline constexpr std::array<std::uint8_t, 63> kKeyboardDescriptor = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,              // Generic Desktop, Keyboard, Application
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00,  //   Keyboard page, modifiers E0..E7
    0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  //   8 bits, Input (Data, Variable)
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,              //   reserved byte, Input (Constant)
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01,  //   LED page, 1..5
    0x29, 0x05, 0x91, 0x02,                          //   Output (Data, Variable)
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,              //   Output (Constant): to the byte
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,  //   six keys 0..101
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,  //   Input (Data, Array)
    0xC0,
};

}  // namespace ringdeck::standin
