// Which windows may steer a program of the suite, and which it may steer.
//
// The programs find one another by window class, and any program on the desktop can make a
// window of any class. So a window found by class is taken for the suite's only when the program
// behind it lies where the suite's programs lie: in the folder of the asking program itself (an
// installation keeps all four in one folder), or in the folder setup recorded as the suite's
// installed folder, which only administrators can write. And a window of a sandboxed program
// (below medium integrity) never speaks for the suite, even when it runs one of the suite's own
// programs: a sandbox may start any program it can read.
//
// Elevated programs: Windows drops messages from a lower integrity level. A program of the suite
// that runs elevated lets through, on its own window, only the registered messages its peers of
// the suite must send it; a program that is not elevated opens nothing (its peers reach it
// anyway, and a sandboxed program must not).
#pragma once

#include <cstdint>
#include <optional>

namespace ringdeck {

// The relative identifier of a mandatory label: 0x1000 low, 0x2000 medium (a program started
// normally), 0x3000 high (started as administrator), 0x4000 system.
using IntegrityLevel = std::uint32_t;
inline constexpr IntegrityLevel kLowIntegrity = 0x1000;
inline constexpr IntegrityLevel kMediumIntegrity = 0x2000;
inline constexpr IntegrityLevel kHighIntegrity = 0x3000;
inline constexpr IntegrityLevel kSystemIntegrity = 0x4000;

// A process's level as it could be read; nothing when the process could not be opened even for
// a limited query, its token not read, or the system has no levels (before Vista).
using IntegrityReading = std::optional<IntegrityLevel>;

// True when a program at this level opens its window's message filter for its lower peers:
// only above medium (started as administrator, or by an elevated program).
bool opensMessageFilter(IntegrityReading ownLevel);

// What could be learnt about the program behind a window found by class.
struct PeerFacts {
  // The system can name another process's program file (Vista and later). Older systems have
  // neither integrity levels nor a way to ask; there the class alone decides, as it always has
  // on them, where every program on the desktop may send to every other anyway.
  bool systemNamesPrograms = false;
  bool programNamed = false;       // the program file of the window's process was read
  bool inOwnFolder = false;        // it lies in the folder of the asking program's file
  bool inInstalledFolder = false;  // it lies in the suite's installed folder
  IntegrityReading level;          // the window's process's level
};

bool belongsToSuite(const PeerFacts& peer);

// How long a program waits for a peer of the suite to answer a request. A window that answers
// at all answers a sent message at once; one that has not answered within a second is hung (or a
// stuck box holds it), and the asking program goes on as if it had not been there.
inline constexpr std::uint32_t kPeerReplyWaitMs = 1000;

}  // namespace ringdeck
