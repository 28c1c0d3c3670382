// Another process's integrity level and program file, read the way a program started normally
// can read them: the process opened only for a limited query, its token only for TOKEN_QUERY.
// The calls are looked up at run time, so the programs still start on systems without them.
#pragma once

#include <windows.h>

#include <string>

#include "peer_trust.h"

namespace ringdeck::win32 {

// The level of a process's token; nothing when the process cannot be opened for a limited
// query, its token cannot be read, or the system has no integrity levels (before Vista).
IntegrityReading integrityLevelOf(DWORD processId);

// True when the system can name another process's program file (Vista and later).
bool systemNamesPrograms();

// The full path of a process's program file, empty when it cannot be read.
std::wstring programPathOf(DWORD processId);

}  // namespace ringdeck::win32
