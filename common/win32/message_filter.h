// Lets the registered messages of the suite's lower peers reach the window of a program that runs
// elevated.
//
// On Windows Vista and later a program started elevated (an engine started by an elevated setup,
// or "as administrator" by the user) would otherwise never see the messages that the
// non-elevated helper and control panel send it: the system drops them without a word. A program
// that is not elevated opens nothing: its peers reach it anyway, and the filter is all that keeps
// a sandboxed program's messages out (peer_trust.h).
#pragma once

#include <windows.h>

#include <initializer_list>

namespace ringdeck::win32 {

// When this process runs above medium integrity, allows each message through the window's
// message filter; otherwise changes nothing. Systems before Windows 7 have no per-window filter
// (the function is looked up at run time, so the programs still start on Windows 95/98/Me and
// NT 5). True when the filter was opened for every message.
bool AllowLowerPeersWhenElevated(HWND window, std::initializer_list<UINT> messages);

}  // namespace ringdeck::win32
