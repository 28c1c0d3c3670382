/*
 * Runs one overlapped ReadFile at a time and waits on two manual-reset events: the read's
 * completion and a stop event that cancel sets and nothing resets. Once cancel has been called,
 * every later read fails with ERROR_OPERATION_ABORTED.
 */
#include "cancellable_read.h"

namespace ringdeck::engine::win32 {

CancellableRead::CancellableRead()
    : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CancellableRead::~CancellableRead() {
  if (done_) CloseHandle(done_);
  if (stop_) CloseHandle(stop_);
}

bool CancellableRead::read(HANDLE h, void* buffer, DWORD size, DWORD& got) {
  got = 0;
  // The stop event is checked before the read starts. A cancel that lands between two reads
  // therefore ends the next one before it is issued.
  if (!done_ || !stop_ || WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return false;
  }
  OVERLAPPED o{};
  o.hEvent = done_;
  if (!ReadFile(h, buffer, size, nullptr, &o)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      if (error == ERROR_MORE_DATA) GetOverlappedResult(h, &o, &got, FALSE);
      SetLastError(error);
      return false;
    }
    HANDLE events[2] = {done_, stop_};
    // Anything but the completion event, whether stop or a failed wait, cancels the read.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CancelIo(h);
      // The read must be over before its buffer and OVERLAPPED go.
      GetOverlappedResult(h, &o, &got, TRUE);
      got = 0;
      SetLastError(ERROR_OPERATION_ABORTED);
      return false;
    }
  }
  return GetOverlappedResult(h, &o, &got, FALSE) != FALSE;
}

void CancellableRead::cancel() {
  if (stop_) SetEvent(stop_);
}

}  // namespace ringdeck::engine::win32
