// Stand-in hidraw devices for Wine's own HID stack, as a preload library (LD_PRELOAD) of a Wine
// session. There is no uhid or uinput here, so no kernel device can be made; instead this
// library answers the few libudev and system calls through which Wine's HID bus driver
// (winebus, its udev bus) finds, opens and reads hidraw nodes, for nodes of its own only, and
// passes every other call on to the real libudev and libc. A test plugs devices in, sends their
// input reports and unplugs them over a loopback socket (docs/hid-standin.md has the commands).
//
// What is answered, and why (everything else goes to the real function):
//   udev_new                 the control socket opens in the one process that uses libudev,
//                            the bus driver's (every process of the session loads this library)
//   udev_enumerate_*         the bus's first scan of the "hidraw" subsystem also lists the
//                            nodes plugged before it, ahead of the real list
//   udev_list_entry_*        names and order of those added list entries
//   udev_monitor_get_fd      the fd the bus polls also wakes for this library's plug and unplug
//                            events (an epoll set of the real monitor and an event pipe)
//   udev_monitor_receive_device   hands out those events ("add" / "remove") before real ones
//   udev_monitor_unref       closes that epoll set with the monitor
//   udev_device_*            a node's devnode, syspath, subsystem "hidraw" and its "hid" parent
//                            whose "uevent" gives the bus its vendor, product, name, serial and
//                            interface (HID_ID, HID_NAME, HID_UNIQ, HID_PHYS); refcounts
//   open                     a node's devnode opens one end of a socket pair (SOCK_SEQPACKET:
//                            each input report written to the other end is one read(), as a
//                            hidraw node hands out one report per read); poll and read are
//                            the kernel's own
//   ioctl                    HIDIOCGRDESCSIZE, HIDIOCGRDESC (the report descriptor) and
//                            HIDIOCGRAWNAME (the product name) on those sockets; any other
//                            request fails there as it does on a hidraw node
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "standin_commands.h"

// libudev's opaque types; its header is not needed for pointers that are only passed along.
struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_list_entry;
struct udev_monitor;

namespace {

using ringdeck::standin::Command;
using ringdeck::standin::kMaxDescriptor;
using ringdeck::standin::kMaxSlots;
using ringdeck::standin::parseCommand;

constexpr const char* kDevnodePrefix = "/dev/ringdeck-hidraw";
constexpr const char* kSyspathPrefix = "/sys/devices/virtual/ringdeck/hidraw/ringdeck-hidraw";

// One plugged node. Nodes are never freed: the bus keeps udev devices of a node after its
// unplug, and a test session plugs a few dozen at most.
struct Node {
  Node* next = nullptr;
  unsigned number = 0;
  char devnode[64] = {};
  char syspath[128] = {};
  char parentSyspath[128] = {};
  char name[128] = {};
  char uevent[512] = {};
  unsigned char descriptor[kMaxDescriptor] = {};
  unsigned descriptorSize = 0;
  int feedFd = -1;        // this library writes the input reports here
  ino_t busInode = 0;     // the socket end the bus opened, known by its inode
  bool plugged = false;
  bool announced = false; // an "add" event was queued: the first scan must not list it too
};

// A udev device made here: a node, or the node's "hid" parent.
struct FakeDevice {
  FakeDevice* next = nullptr;
  Node* node = nullptr;
  bool parent = false;
  const char* action = nullptr;
  int refs = 1;
};

struct FakeEntry {
  const char* name = nullptr;
  void* next = nullptr;  // a FakeEntry, or the real list's first entry
};

struct Enumeration {
  Enumeration* next = nullptr;
  udev_enumerate* real = nullptr;
  bool hidraw = false;
  FakeEntry* entries = nullptr;
  unsigned count = 0;
};

struct MonitorEvent {
  Node* node;
  const char* action;
};

// The state of this library in one process. A preload library has no owner to hand it to, so
// it is one constant-initialised object, guarded by its mutex.
struct Standin {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  Node* nodes = nullptr;
  unsigned nextNumber = 0;
  Node* slots[kMaxSlots] = {};
  FakeDevice* fakes = nullptr;
  Enumeration* enumerations = nullptr;
  udev_monitor* monitor = nullptr;
  int monitorEpoll = -1;
  int eventPipe[2] = {-1, -1};
  MonitorEvent events[64] = {};
  unsigned eventHead = 0;
  unsigned eventCount = 0;
  std::atomic<int> busFds{0};   // sockets handed to the bus in this process: ioctl checks only then
  bool serving = false;
};
Standin g;

struct Lock {
  Lock() { pthread_mutex_lock(&g.lock); }
  ~Lock() { pthread_mutex_unlock(&g.lock); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// Objects of this library come from malloc: a C++ runtime would otherwise be loaded into every
// process of the session.
template <typename T>
T* make() {
  void* p = std::calloc(1, sizeof(T));
  return p ? new (p) T : nullptr;
}

template <typename T>
void release(T* p) {
  if (!p) return;
  p->~T();
  std::free(p);
}

template <typename F>
F realLibc(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// libudev is loaded by the bus driver in its own scope, so RTLD_NEXT does not reach it.
template <typename F>
F realUdev(const char* name) {
  void* lib = dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
  return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

FakeDevice* fakeDevice(const void* p) {
  for (FakeDevice* f = g.fakes; f; f = f->next) {
    if (f == p) return f;
  }
  return nullptr;
}

FakeDevice* newFake(Node* node, bool parent, const char* action) {
  auto* f = make<FakeDevice>();
  if (!f) return nullptr;
  f->node = node;
  f->parent = parent;
  f->action = action;
  f->next = g.fakes;
  g.fakes = f;
  return f;
}

void dropFake(FakeDevice* f) {
  for (FakeDevice** p = &g.fakes; *p; p = &(*p)->next) {
    if (*p == f) {
      *p = f->next;
      release(f);
      return;
    }
  }
}

Node* nodeByDevnode(const char* path) {
  for (Node* n = g.nodes; n; n = n->next) {
    if (std::strcmp(n->devnode, path) == 0) return n;
  }
  return nullptr;
}

Node* nodeBySyspath(const char* path) {
  for (Node* n = g.nodes; n; n = n->next) {
    if (std::strcmp(n->syspath, path) == 0) return n;
  }
  return nullptr;
}

Node* nodeByBusFd(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
  for (Node* n = g.nodes; n; n = n->next) {
    if (n->busInode == st.st_ino) return n;
  }
  return nullptr;
}

void queueEvent(Node* node, const char* action) {
  if (!g.monitor || g.eventCount == sizeof g.events / sizeof g.events[0]) return;
  g.events[(g.eventHead + g.eventCount) % (sizeof g.events / sizeof g.events[0])] = {node, action};
  ++g.eventCount;
  const char wake = 1;
  if (write(g.eventPipe[1], &wake, 1) != 1) --g.eventCount;
}

// --- the control socket ----------------------------------------------------------------------

const char* plug(const Command& c) {
  if (g.slots[c.slot]) return "slot in use";
  auto* n = make<Node>();
  if (!n) return "out of memory";
  n->number = g.nextNumber++;
  std::snprintf(n->devnode, sizeof n->devnode, "%s%u", kDevnodePrefix, n->number);
  std::snprintf(n->syspath, sizeof n->syspath, "%s%u", kSyspathPrefix, n->number);
  std::snprintf(n->parentSyspath, sizeof n->parentSyspath, "/sys/devices/virtual/ringdeck/0003:%04X:%04X.%04X",
                c.vendor, c.product, n->number);
  std::snprintf(n->name, sizeof n->name, "%s", c.name);
  // What the kernel's hid core writes into the uevent of a USB HID device's interface.
  std::snprintf(n->uevent, sizeof n->uevent,
                "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=%s\nHID_PHYS=usb-standin-%u/input0\n"
                "HID_UNIQ=%s\nMODALIAS=hid:b0003g0001v%08Xp%08X\n",
                c.vendor, c.product, c.name, n->number, c.serial, c.vendor, c.product);
  std::memcpy(n->descriptor, c.descriptor, c.descriptorSize);
  n->descriptorSize = c.descriptorSize;
  n->plugged = true;
  n->next = g.nodes;
  g.nodes = n;
  g.slots[c.slot] = n;
  if (g.monitor) {
    n->announced = true;
    queueEvent(n, "add");
  }
  return nullptr;
}

const char* unplug(const Command& c) {
  Node* n = g.slots[c.slot];
  if (!n) return "nothing plugged there";
  g.slots[c.slot] = nullptr;
  n->plugged = false;
  // The bus learns of it from the event, as from udev when a node goes; reads of a gone node
  // end when the bus closes its end.
  queueEvent(n, "remove");
  return nullptr;
}

const char* report(const Command& c) {
  Node* n = g.slots[c.slot];
  if (!n) return "nothing plugged there";
  if (n->feedFd < 0) return "not opened by the bus yet";
  const ssize_t put = send(n->feedFd, c.report, c.reportSize, MSG_NOSIGNAL);
  return put == static_cast<ssize_t>(c.reportSize) ? nullptr : "the bus has let go of it";
}

void answer(int fd, const char* line) {
  char reply[256];
  if (line) {
    std::snprintf(reply, sizeof reply, "error %s\n", line);
  } else {
    std::snprintf(reply, sizeof reply, "ok\n");
  }
  const ssize_t ignored = send(fd, reply, std::strlen(reply), MSG_NOSIGNAL);
  (void)ignored;
}

void handleLine(int fd, char* line) {
  Command c;
  if (const char* bad = parseCommand(line, c)) {
    answer(fd, bad);
    return;
  }
  const char* error = nullptr;
  {
    Lock lock;
    switch (c.kind) {
      case Command::Plug:
        error = plug(c);
        break;
      case Command::Unplug:
        error = unplug(c);
        break;
      case Command::Report:
        error = report(c);
        break;
    }
  }
  answer(fd, error);
}

struct Client {
  int fd = -1;
  char line[2 * kMaxDescriptor + 512] = {};
  unsigned used = 0;
};

void* serve(void* arg) {
  const int listener = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  static Client clients[8];  // zero-initialised: this thread is their only user
  for (;;) {
    pollfd fds[9];
    fds[0] = {listener, POLLIN, 0};
    for (int i = 0; i < 8; ++i) fds[i + 1] = {clients[i].fd, POLLIN, 0};
    if (poll(fds, 9, -1) < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int one = 1;  // each command is one short line: answer at once
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      bool placed = false;
      for (Client& cl : clients) {
        if (fd >= 0 && cl.fd < 0) {
          cl.fd = fd;
          cl.used = 0;
          placed = true;
          break;
        }
      }
      if (fd >= 0 && !placed) close(fd);
    }
    for (int i = 0; i < 8; ++i) {
      Client& cl = clients[i];
      if (cl.fd < 0 || !fds[i + 1].revents) continue;
      const ssize_t got = recv(cl.fd, cl.line + cl.used, sizeof cl.line - 1 - cl.used, 0);
      if (got <= 0) {
        close(cl.fd);
        cl.fd = -1;
        continue;
      }
      cl.used += static_cast<unsigned>(got);
      char* end;
      while ((end = static_cast<char*>(std::memchr(cl.line, '\n', cl.used)))) {
        *end = '\0';
        handleLine(cl.fd, cl.line);
        const unsigned rest = cl.used - static_cast<unsigned>(end + 1 - cl.line);
        std::memmove(cl.line, end + 1, rest);
        cl.used = rest;
      }
      if (cl.used == sizeof cl.line - 1) {  // a line longer than any command: refuse it whole
        answer(cl.fd, "line too long");
        cl.used = 0;
      }
    }
  }
}

// Opens the control socket, once, in the bus driver's process. It listens on the loopback
// interface (Wine 8 has no AF_UNIX sockets for the Windows programs that drive it) at a port of
// the system's choosing, which it writes, as "<port>\n", into the file RINGDECK_HIDRAW_CONTROL
// names; the file appears whole (written aside, then renamed).
void startServing() {
  const char* portFile = std::getenv("RINGDECK_HIDRAW_CONTROL");
  if (!portFile || g.serving) return;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(g.eventPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(listener);
    return;
  }
  pthread_t thread;
  if (pthread_create(&thread, nullptr, serve, reinterpret_cast<void*>(static_cast<intptr_t>(listener))) != 0) {
    close(listener);
    return;
  }
  pthread_detach(thread);
  g.serving = true;

  char aside[4096];
  std::snprintf(aside, sizeof aside, "%s.new", portFile);
  if (FILE* f = std::fopen(aside, "w")) {
    std::fprintf(f, "%u\n", ntohs(address.sin_port));
    std::fclose(f);
    std::rename(aside, portFile);
  }
}

}  // namespace

// --- libc ------------------------------------------------------------------------------------

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) {  // as glibc decides it
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (std::strncmp(path, kDevnodePrefix, std::strlen(kDevnodePrefix)) == 0) {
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
    ++g.busFds;
    return pair[1];
  }
  static const auto real = realLibc<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) {  // as glibc decides it
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  return open(path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (g.busFds.load() > 0) {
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

// --- libudev ---------------------------------------------------------------------------------

udev* udev_new(void) {
  {
    Lock lock;
    startServing();
  }
  static const auto real = realUdev<udev* (*)()>("udev_new");
  return real ? real() : nullptr;
}

udev_device* udev_device_new_from_syspath(udev* u, const char* syspath) {
  {
    Lock lock;
    if (syspath) {
      if (Node* n = nodeBySyspath(syspath)) return reinterpret_cast<udev_device*>(newFake(n, false, nullptr));
    }
  }
  static const auto real = realUdev<udev_device* (*)(udev*, const char*)>("udev_device_new_from_syspath");
  return real(u, syspath);
}

udev_device* udev_device_ref(udev_device* d) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) {
      ++f->refs;
      return d;
    }
  }
  static const auto real = realUdev<udev_device* (*)(udev_device*)>("udev_device_ref");
  return real(d);
}

udev_device* udev_device_unref(udev_device* d) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) {
      // A node's parent belongs to the node and is never handed out with a reference.
      if (!f->parent && --f->refs == 0) dropFake(f);
      return nullptr;
    }
  }
  static const auto real = realUdev<udev_device* (*)(udev_device*)>("udev_device_unref");
  return real(d);
}

const char* udev_device_get_devnode(udev_device* d) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) return f->parent ? nullptr : f->node->devnode;
  }
  static const auto real = realUdev<const char* (*)(udev_device*)>("udev_device_get_devnode");
  return real(d);
}

const char* udev_device_get_syspath(udev_device* d) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) return f->parent ? f->node->parentSyspath : f->node->syspath;
  }
  static const auto real = realUdev<const char* (*)(udev_device*)>("udev_device_get_syspath");
  return real(d);
}

const char* udev_device_get_subsystem(udev_device* d) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) return f->parent ? "hid" : "hidraw";
  }
  static const auto real = realUdev<const char* (*)(udev_device*)>("udev_device_get_subsystem");
  return real(d);
}

const char* udev_device_get_action(udev_device* d) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) return f->action;
  }
  static const auto real = realUdev<const char* (*)(udev_device*)>("udev_device_get_action");
  return real(d);
}

const char* udev_device_get_property_value(udev_device* d, const char* key) {
  {
    Lock lock;
    if (fakeDevice(d)) return nullptr;  // a hidraw node carries none of the input properties asked for
  }
  static const auto real = realUdev<const char* (*)(udev_device*, const char*)>("udev_device_get_property_value");
  return real(d, key);
}

const char* udev_device_get_sysattr_value(udev_device* d, const char* attribute) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) {
      return f->parent && attribute && std::strcmp(attribute, "uevent") == 0 ? f->node->uevent : nullptr;
    }
  }
  static const auto real = realUdev<const char* (*)(udev_device*, const char*)>("udev_device_get_sysattr_value");
  return real(d, attribute);
}

udev_device* udev_device_get_parent_with_subsystem_devtype(udev_device* d, const char* subsystem,
                                                           const char* devtype) {
  {
    Lock lock;
    if (FakeDevice* f = fakeDevice(d)) {
      // The node sits on a HID interface and has no input or USB parent the bus could ask.
      if (f->parent || !subsystem || std::strcmp(subsystem, "hid") != 0) return nullptr;
      for (FakeDevice* p = g.fakes; p; p = p->next) {
        if (p->parent && p->node == f->node) return reinterpret_cast<udev_device*>(p);
      }
      return reinterpret_cast<udev_device*>(newFake(f->node, true, nullptr));
    }
  }
  static const auto real = realUdev<udev_device* (*)(udev_device*, const char*, const char*)>(
      "udev_device_get_parent_with_subsystem_devtype");
  return real(d, subsystem, devtype);
}

int udev_enumerate_add_match_subsystem(udev_enumerate* e, const char* subsystem) {
  if (subsystem && std::strcmp(subsystem, "hidraw") == 0) {
    Lock lock;
    auto* r = make<Enumeration>();
    if (r) {
      r->real = e;
      r->hidraw = true;
      r->next = g.enumerations;
      g.enumerations = r;
    }
  }
  static const auto real = realUdev<int (*)(udev_enumerate*, const char*)>("udev_enumerate_add_match_subsystem");
  return real(e, subsystem);
}

udev_list_entry* udev_enumerate_get_list_entry(udev_enumerate* e) {
  static const auto real = realUdev<udev_list_entry* (*)(udev_enumerate*)>("udev_enumerate_get_list_entry");
  udev_list_entry* head = real(e);
  Lock lock;
  for (Enumeration* r = g.enumerations; r; r = r->next) {
    if (r->real != e || !r->hidraw) continue;
    if (!r->entries) {
      unsigned count = 0;
      for (Node* n = g.nodes; n; n = n->next) count += n->plugged && !n->announced;
      if (count == 0) return head;
      r->entries = static_cast<FakeEntry*>(std::calloc(count, sizeof(FakeEntry)));
      if (!r->entries) return head;
      r->count = count;
      unsigned i = 0;
      for (Node* n = g.nodes; n; n = n->next) {
        if (!n->plugged || n->announced) continue;
        n->announced = true;
        r->entries[i].name = n->syspath;
        r->entries[i].next = i + 1 < count ? static_cast<void*>(&r->entries[i + 1]) : static_cast<void*>(head);
        ++i;
      }
    }
    return reinterpret_cast<udev_list_entry*>(r->entries);
  }
  return head;
}

namespace {
FakeEntry* fakeEntry(const void* p) {
  for (Enumeration* r = g.enumerations; r; r = r->next) {
    for (unsigned i = 0; i < r->count; ++i) {
      if (&r->entries[i] == p) return &r->entries[i];
    }
  }
  return nullptr;
}
}  // namespace

udev_list_entry* udev_list_entry_get_next(udev_list_entry* entry) {
  {
    Lock lock;
    if (FakeEntry* f = fakeEntry(entry)) return static_cast<udev_list_entry*>(f->next);
  }
  static const auto real = realUdev<udev_list_entry* (*)(udev_list_entry*)>("udev_list_entry_get_next");
  return real(entry);
}

const char* udev_list_entry_get_name(udev_list_entry* entry) {
  {
    Lock lock;
    if (FakeEntry* f = fakeEntry(entry)) return f->name;
  }
  static const auto real = realUdev<const char* (*)(udev_list_entry*)>("udev_list_entry_get_name");
  return real(entry);
}

udev_enumerate* udev_enumerate_unref(udev_enumerate* e) {
  {
    Lock lock;
    for (Enumeration** p = &g.enumerations; *p; p = &(*p)->next) {
      if ((*p)->real == e) {
        Enumeration* r = *p;
        *p = r->next;
        std::free(r->entries);
        release(r);
        break;
      }
    }
  }
  static const auto real = realUdev<udev_enumerate* (*)(udev_enumerate*)>("udev_enumerate_unref");
  return real(e);
}

int udev_monitor_get_fd(udev_monitor* m) {
  static const auto real = realUdev<int (*)(udev_monitor*)>("udev_monitor_get_fd");
  const int fd = real(m);
  Lock lock;
  if (!g.serving || fd < 0) return fd;
  if (g.monitor == m) return g.monitorEpoll;
  const int set = epoll_create1(EPOLL_CLOEXEC);
  if (set < 0) return fd;
  epoll_event real_event{};
  real_event.events = EPOLLIN;
  real_event.data.fd = fd;
  epoll_event ours{};
  ours.events = EPOLLIN;
  ours.data.fd = g.eventPipe[0];
  if (epoll_ctl(set, EPOLL_CTL_ADD, fd, &real_event) != 0 ||
      epoll_ctl(set, EPOLL_CTL_ADD, g.eventPipe[0], &ours) != 0) {
    close(set);
    return fd;
  }
  g.monitor = m;
  g.monitorEpoll = set;
  return set;
}

udev_device* udev_monitor_receive_device(udev_monitor* m) {
  {
    Lock lock;
    if (m == g.monitor && g.eventCount > 0) {
      const MonitorEvent e = g.events[g.eventHead];
      g.eventHead = (g.eventHead + 1) % (sizeof g.events / sizeof g.events[0]);
      --g.eventCount;
      char wake;
      const ssize_t ignored = read(g.eventPipe[0], &wake, 1);
      (void)ignored;
      return reinterpret_cast<udev_device*>(newFake(e.node, false, e.action));
    }
  }
  static const auto real = realUdev<udev_device* (*)(udev_monitor*)>("udev_monitor_receive_device");
  return real(m);
}

udev_monitor* udev_monitor_unref(udev_monitor* m) {
  {
    Lock lock;
    if (m == g.monitor) {
      close(g.monitorEpoll);
      g.monitorEpoll = -1;
      g.monitor = nullptr;
    }
  }
  static const auto real = realUdev<udev_monitor* (*)(udev_monitor*)>("udev_monitor_unref");
  return real(m);
}

}  // extern "C"
