// A read of a handle opened with FILE_FLAG_OVERLAPPED that another thread can end. A reader
// thread waits in it for the next report of its device; the engine's stop cancels it, so that a
// device that sends nothing does not keep its reader (and its handle) until the process ends.
// CancelIo, available on every system the engine runs on, cancels only the calling thread's
// reads: the reader cancels its own read when told to.
#pragma once

#include <windows.h>

namespace ringdeck::engine::win32 {

class CancellableRead {
 public:
  CancellableRead();
  ~CancellableRead();
  CancellableRead(const CancellableRead&) = delete;
  CancellableRead& operator=(const CancellableRead&) = delete;

  // As ReadFile: TRUE with the bytes read, or FALSE with GetLastError (ERROR_MORE_DATA with the
  // bytes read for a longer pipe message; ERROR_OPERATION_ABORTED once cancelled). One reader.
  bool read(HANDLE h, void* buffer, DWORD size, DWORD& got);
  // Any thread: the read under way, and every later one, ends at once.
  void cancel();

 private:
  HANDLE done_;
  HANDLE stop_;
};

}  // namespace ringdeck::engine::win32
