// The system calls the bus driver makes on a node: open gives it one end of a socket pair
// (SOCK_SEQPACKET: each input report written to the other end is one read(), as a hidraw node
// hands out one report per read; poll and read stay the kernel's own), ioctl answers for the
// report descriptor and the name on those sockets. Any other path or fd: the real call.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "standin_state.h"

using namespace ringdeck::standin;

namespace {

template <typename F>
F realLibc(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// As glibc decides whether open was given a mode.
bool needsMode(int flags) { return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE; }

int openNode(const char* path) {
  Lock lock;
  Node* n = nodeByDevnode(path);
  if (!n || !n->plugged) {
    errno = ENOENT;
    return -1;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  struct stat st {};
  fstat(pair[1], &st);
  if (n->feedFd >= 0) close(n->feedFd);  // an earlier opener's end goes dead, as at a re-plug
  n->feedFd = pair[0];
  n->busInode = st.st_ino;
  ++state().busFds;
  return pair[1];
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (std::strncmp(path, kDevnodePrefix, std::strlen(kDevnodePrefix)) == 0) return openNode(path);
  static const auto real = realLibc<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

// open64 is open on this platform: the same function under both names.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (state().busFds.load() > 0) {
    Lock lock;
    if (Node* n = nodeByBusFd(fd)) {
      if (request == HIDIOCGRDESCSIZE) {
        *static_cast<int*>(arg) = static_cast<int>(n->descriptorSize);
        return 0;
      }
      if (request == HIDIOCGRDESC) {
        auto* d = static_cast<hidraw_report_descriptor*>(arg);
        const unsigned size = d->size < n->descriptorSize ? d->size : n->descriptorSize;
        std::memcpy(d->value, n->descriptor, size);
        return 0;
      }
      if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == _IOC_NR(HIDIOCGRAWNAME(0))) {
        const std::size_t room = _IOC_SIZE(request);
        if (room == 0) return 0;
        std::snprintf(static_cast<char*>(arg), room, "%s", n->name);
        return static_cast<int>(std::strlen(static_cast<char*>(arg)) + 1);
      }
    }
  }
  static const auto real = realLibc<int (*)(int, unsigned long, ...)>("ioctl");
  return real(fd, request, arg);
}

}  // extern "C"
